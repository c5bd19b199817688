/*
 * Writes output so that a regular target file gets its name only once it is complete: bytes pass
 * through a buffer into a temporary in the target's folder, which is synced and then renamed. A
 * set of files is staged under numbers in a hidden folder and moved out at the end. Writers hold a
 * flock() on their temporaries where they can, which tells later runs which leftovers are dead; a
 * table of atomic slots lets an interrupt remove the current ones. The order is open, write,
 * finish, commit, and a failure discards the temporaries before an OutputError is thrown.
 */
#include "platform/common/output_file.h"

#include "platform/common/system_reason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace esc {

// The base class is initialised before the members, so both texts are still whole when the message
// is built and are moved only afterwards.
OutputError::OutputError(QString file, QString reason, const QString& verb)
    : Exception(file == QLatin1String("-")
                    ? QStringLiteral("Não foi possível %1 na saída padrão: %2.").arg(verb, reason)
                    : QStringLiteral("Não foi possível %1 %2: %3.").arg(verb, file, reason)),
      file_(std::move(file)), reason_(std::move(reason))
{
}

namespace {

QByteArray enc(const QString& path)
{
    return QFile::encodeName(path);
}

// How long an unlocked temporary is left alone (the moment between making it and locking it),
// and how long one on a file system without locks.
constexpr time_t kGraceSeconds = 60;
constexpr time_t kUnlockableSeconds = 24 * 60 * 60;

// "<dir>/.<name>.escala-XXXXXX.tmp": a named temporary file of this writer.
QString temporaryName(const QString& dir, const QString& name)
{
    // 24 random bits as six zero-padded lower-case hex digits: 0x1a2b becomes 001a2b.
    // temporaryFilePattern() has to accept the result, or leftovers would not be recognised.
    return QStringLiteral("%1/.%2.escala-%3.tmp")
        .arg(dir, name)
        .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
}

const QRegularExpression& temporaryFilePattern()
{
    static const QRegularExpression re(QStringLiteral("^\\..+\\.escala-[0-9a-f]{6}\\.tmp$"));
    return re;
}

const QRegularExpression& stagingFolderPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\.escala-[A-Za-z0-9]{6}$"));
    return re;
}

// Unnamed files (O_TMPFILE) are named at the end through /proc; without /proc, named ones.
bool unnamedFilesUsable()
{
#ifdef O_TMPFILE
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
#else
    return false;
#endif
}

// ---------------------------------------------------------------------------------------------
// Temporaries to remove on an interrupt. A signal handler may run on any thread, so the slots
// are atomics and a registered path is never freed (a few bytes per output).

constexpr int kSlots = 64;
struct Slot {
    std::atomic<const char*> path{nullptr};
    std::atomic<int> files{-1}; // -1: a file; n >= 0: a staging folder holding files 1..n;
                                // kMadeFolder: a folder made for the output, removed when empty
};
constexpr int kMadeFolder = -2;
Slot g_slots[kSlots];

int registerTemporary(const QString& path, int files)
{
    const QByteArray encoded = enc(path);
    for (int i = 0; i < kSlots; ++i) {
        if (g_slots[i].path.load() == nullptr) {
            // The kind is stored before the path, so a handler that sees the path also finds what
            // it stands for.
            g_slots[i].files.store(files);
            g_slots[i].path.store(strdup(encoded.constData()));
            return i;
        }
    }
    return -1; // without a slot it is still removed on failure, only not on an interrupt
}

void unregisterTemporary(int& slot)
{
    if (slot >= 0)
        g_slots[slot].path.store(nullptr);
    slot = -1;
}

QString staged(const QString& folder, int index)
{
    return folder + QLatin1Char('/') + QString::number(index);
}

// Accepts the names staged() makes for indexes from 1: "1" and "12" pass; "", "0", "01" and "1a"
// do not.
bool allDigits(const char* s)
{
    if (!*s || *s == '0')
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

} // namespace

// Fit for a signal handler: it takes no lock, allocates nothing and makes plain system calls.
// Temporaries go first, since a folder made for the output can be empty only after its staging
// folder is gone.
void removeOutputTemporaries() noexcept
{
    for (Slot& s : g_slots) {
        const char* p = s.path.load();
        if (!p)
            continue;
        const int files = s.files.load();
        if (files == kMadeFolder)
            continue;
        if (files < 0) {
            unlink(p);
            continue;
        }
        char name[PATH_MAX + 16];
        const size_t len = std::strlen(p);
        if (len + 14 < sizeof name) {
            std::memcpy(name, p, len);
            name[len] = '/';
            for (int k = 1; k <= files; ++k) {
                char digits[12];
                int n = 0;
                // Digits come out last first (12 gives '2', '1') and are turned round below;
                // printf-style formatting is not allowed in a signal handler.
                for (int v = k; v > 0; v /= 10)
                    digits[n++] = char('0' + v % 10);
                for (int j = 0; j < n; ++j)
                    name[len + 1 + j] = digits[n - 1 - j];
                name[len + 1 + n] = '\0';
                unlink(name);
            }
        }
        rmdir(p);
    }
    // Folders made for an output, innermost (registered last) first; only empty ones go.
    for (int i = kSlots - 1; i >= 0; --i) {
        const char* p = g_slots[i].path.load();
        if (p && g_slots[i].files.load() == kMadeFolder)
            rmdir(p);
    }
}

// Removes what ended writers left in the folder and returns how many entries went. A candidate
// needs a temporary's name, the right type and this user as owner, then a free lock and enough
// age. Entries that cannot be examined are skipped without an error.
int removeStaleTemporaries(const QString& folder)
{
    const int dirFd = ::open(enc(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    // On success the DIR owns dirFd, which stays usable for the calls below until closedir()
    // closes it.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int removed = 0;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        const bool file = temporaryFilePattern().match(name).hasMatch();
        const bool folderEntry = !file && stagingFolderPattern().match(name).hasMatch();
        if (!file && !folderEntry)
            continue;
        struct stat st {};
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid() ||
            (file ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)))
            continue;
        const time_t age = now - st.st_mtime; // a writer's last write, or a staged file's arrival
        // O_NONBLOCK keeps the open from waiting on a pipe that took the entry's place, and
        // O_NOFOLLOW refuses a link; the device and inode comparison then confirms that this is
        // the entry examined above.
        const int fd = openat(dirFd, entry->d_name,
                              O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (folderEntry ? O_DIRECTORY : 0));
        if (fd < 0)
            continue;
        struct stat opened {};
        bool stale = false;
        // With a free lock, a file 10 s old is left alone and one 90 s old is stale. A lock held
        // by another writer keeps the file whatever its age; where locking itself fails, it takes
        // a day. The lock won here lasts until fd is closed, after the removal.
        if (fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
            // A writer holds the lock as long as it lives: a free lock means it has ended.
            if (flock(fd, LOCK_EX | LOCK_NB) == 0)
                stale = age >= kGraceSeconds;
            else
                stale = errno != EWOULDBLOCK && errno != EINTR && age >= kUnlockableSeconds;
        }
        if (stale && folderEntry) {
            // Only the staged files ("1", "2", ...): anything else keeps the folder.
            if (DIR* inner = fdopendir(dup(fd))) {
                // inner reads through a duplicate, because closedir() closes its descriptor while
                // fd is still needed.
                while (const dirent* e = readdir(inner))
                    if (allDigits(e->d_name))
                        unlinkat(fd, e->d_name, 0);
                closedir(inner);
            }
            if (unlinkat(dirFd, entry->d_name, AT_REMOVEDIR) == 0)
                ++removed;
        } else if (stale && unlinkat(dirFd, entry->d_name, 0) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    closedir(dir);
    return removed;
}

// ---------------------------------------------------------------------------------------------

// A buffered writer on a file descriptor; remembers the first failure.
class OutputDevice : public QIODevice {
public:
    // Does not own the descriptor: OutputFile and OutputFolder close it. Destruction writes
    // nothing, so bytes not flushed by then are dropped.
    explicit OutputDevice(int fd) : fd_(fd)
    {
        buffer_.reserve(kBuffer);
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    int failure() const { return err_; }
    // Writes out what is buffered; false when a write failed (now or before).
    bool flushBuffer()
    {
        if (err_)
            return false;
        const bool ok = writeAll(buffer_.constData(), buffer_.size());
        buffer_.clear();
        return ok;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (err_)
            return -1;
        // With 262000 bytes buffered, 1000 more would pass 262144: the buffer is written out and
        // the 1000 start a new one. A block of 262144 bytes or more goes straight out, after the
        // flush so that the bytes stay in order.
        if (buffer_.size() + len > kBuffer) {
            if (!flushBuffer())
                return -1;
            if (len >= kBuffer)
                return writeAll(data, len) ? len : -1;
        }
        buffer_.append(data, len);
        return len;
    }

private:
    static constexpr qsizetype kBuffer = 256 * 1024;

    bool writeAll(const char* p, qint64 n)
    {
        while (n > 0) {
            const ssize_t w = ::write(fd_, p, size_t(n));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                err_ = errno;
                setErrorString(systemReason(err_));
                return false;
            }
            // Treated as an error, since the loop would otherwise spin without progress.
            if (w == 0) {
                err_ = EIO;
                setErrorString(systemReason(err_));
                return false;
            }
            p += w;
            n -= w;
        }
        return true;
    }

    int fd_;
    int err_ = 0;
    QByteArray buffer_;
};

// ---------------------------------------------------------------------------------------------

OutputFile::OutputFile(QString target) : target_(std::move(target)) {}

OutputFile::~OutputFile()
{
    discard();
}

// Cleans up before throwing; err comes by value, so the system calls in discard() cannot change
// the reason reported.
void OutputFile::fail(int err, const QString& verb)
{
    discard();
    throw OutputError(kind_ == Kind::StandardOutput ? QStringLiteral("-") : target_, systemReason(err), verb);
}

void OutputFile::openNamedTemporary(const QString& dir, const QString& name)
{
    // O_EXCL makes the open fail when the name is taken, and another random name is tried, up to
    // 100 in all. temp_ is cleared before each fail(), because discard() would otherwise unlink a
    // file this object did not make.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = temporaryName(dir, name);
        fd_ = ::open(enc(temp_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            const int err = errno;
            temp_.clear();
            fail(err);
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        fail(EEXIST);
    }
    slot_ = registerTemporary(temp_, -1);
}

// Chooses the way of writing from what the target is now: "-" means standard output, an existing
// device or pipe is written in place, and a regular or missing file gets a temporary in its own
// folder, because rename() cannot cross file systems. A folder is refused.
void OutputFile::open()
{
    finished_ = false;
    if (target_ == QLatin1String("-")) {
        kind_ = Kind::StandardOutput;
        fd_ = STDOUT_FILENO;
        device_ = std::make_unique<OutputDevice>(fd_);
        return;
    }
    struct stat st {};
    const bool exists = ::stat(enc(target_).constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        fail(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe: there is nothing to rename over; written in place.
        kind_ = Kind::InPlace;
        fd_ = ::open(enc(target_).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            fail(errno, QStringLiteral("abrir"));
        device_ = std::make_unique<OutputDevice>(fd_);
        return;
    }
    // A symbolic link keeps pointing at the file it names; the file is replaced.
    const QFileInfo info(target_);
    final_ = info.isSymLink() ? (exists ? info.canonicalFilePath() : info.symLinkTarget()) : info.absoluteFilePath();
    const QFileInfo finalInfo(final_);
    const QString dir = finalInfo.absolutePath();
    removeStaleTemporaries(dir);
    kind_ = Kind::File;
#ifdef O_TMPFILE
    if (unnamedFilesUsable()) {
        // An unnamed file vanishes with the process however it ends; it gets a name at commit().
        fd_ = ::open(enc(dir).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // The errors excepted below can mean that unnamed files are not supported here; fd_ then
        // stays negative and a named temporary is made instead.
        if (fd_ >= 0)
            kind_ = Kind::Unnamed;
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(errno);
    }
#endif
    if (fd_ < 0)
        openNamedTemporary(dir, finalInfo.fileName());
    // Held as long as this output lives, so that no other writer takes it for a dead one's.
    (void)flock(fd_, LOCK_EX | LOCK_NB);
    if (exists)
        (void)fchmod(fd_, st.st_mode & 07777); // the replaced file's permissions, as far as allowed
    device_ = std::make_unique<OutputDevice>(fd_);
}

QIODevice& OutputFile::device()
{
    return *device_;
}

int OutputFile::failure() const
{
    return device_ ? device_->failure() : 0;
}

// Completes the data and closes the writing descriptor; a repeated call does nothing. Syncing
// before the later rename keeps a crash from leaving the target's name on missing data. In-place
// targets skip the sync, which pipes and some devices refuse.
void OutputFile::finish()
{
    if (finished_ || !device_ || fd_ < 0)
        return;
    if (!device_->flushBuffer())
        fail(device_->failure());
    finished_ = true;
    if (kind_ == Kind::StandardOutput) {
        fd_ = -1;
        return; // closed and checked by the program when it ends
    }
    if (kind_ != Kind::InPlace && fsync(fd_) != 0)
        fail(errno);
    // The file, and its lock, stay held through a second descriptor until the rename.
    if (kind_ != Kind::InPlace && (hold_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0)) < 0)
        fail(errno);
    // fd_ is cleared before the close, so that discard() does not close it again when close()
    // reports a late write error.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
}

void OutputFile::commit()
{
    finish();
    // hold_ is now the only descriptor kept on the unnamed file, which would vanish if it were
    // closed before linkat().
    if (kind_ == Kind::Unnamed && hold_ >= 0) {
        // Named beside the target, then renamed over it: link() cannot replace a file.
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(hold_);
        const QString dir = QFileInfo(final_).absolutePath();
        const QString name = QFileInfo(final_).fileName();
        for (int attempt = 0; attempt < 100 && temp_.isEmpty(); ++attempt) {
            const QString candidate = temporaryName(dir, name);
            // Registered before the link is made, so an interrupt between the two steps still
            // finds the file.
            slot_ = registerTemporary(candidate, -1);
            // AT_SYMLINK_FOLLOW goes through the /proc entry to the open file; without it the call
            // would try to link the entry itself.
            if (linkat(AT_FDCWD, proc.constData(), AT_FDCWD, enc(candidate).constData(), AT_SYMLINK_FOLLOW) == 0) {
                temp_ = candidate;
                break;
            }
            const int err = errno;
            unregisterTemporary(slot_);
            if (err != EEXIST)
                fail(err);
        }
        if (temp_.isEmpty())
            fail(EEXIST);
    }
    // temp_ is empty for standard output and in-place targets, which have nothing to rename.
    // rename() swaps the name in one step: a reader finds the old file or the whole new one.
    if (!temp_.isEmpty()) {
        if (::rename(enc(temp_).constData(), enc(final_).constData()) != 0)
            fail(errno);
        temp_.clear();
        unregisterTemporary(slot_);
    }
    if (hold_ >= 0)
        ::close(hold_);
    hold_ = -1;
    device_.reset();
}

// Resets each field once it is dealt with, so a second call, or the destructor after commit(),
// removes nothing. Standard output is left open.
void OutputFile::discard()
{
    device_.reset();
    if (fd_ >= 0 && kind_ != Kind::StandardOutput)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty())
        ::unlink(enc(temp_).constData());
    temp_.clear();
    unregisterTemporary(slot_);
    if (hold_ >= 0)
        ::close(hold_);
    hold_ = -1;
}

// ---------------------------------------------------------------------------------------------

OutputFolder::OutputFolder(QString folder) : folder_(std::move(folder)) {}

OutputFolder::~OutputFolder()
{
    if (!committed_)
        discard();
}

QString OutputFolder::stagedPath(int index) const
{
    return staged(staging_, index);
}

// Makes the target folder if it is missing, then a staging folder inside it, so that commit() can
// rename the files out within one file system.
void OutputFolder::open()
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder_).absoluteFilePath());
    struct stat st {};
    if (::stat(enc(absolute).constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw OutputError(folder_, systemReason(ENOTDIR), QStringLiteral("gravar em"));
        removeStaleTemporaries(absolute);
    } else {
        // Made from the outermost missing folder inwards; removed again on failure.
        QStringList missing;
        // For /a/b/c with only /a present, missing becomes /a/b, /a/b/c. created_ is filled the
        // other way round, /a/b/c first, which is the order discard() needs to remove them.
        for (QString p = absolute; !p.isEmpty() && ::stat(enc(p).constData(), &st) != 0;) {
            missing.prepend(p);
            const QString parent = QFileInfo(p).absolutePath();
            if (parent == p)
                break;
            p = parent;
        }
        for (const QString& p : missing) {
            if (::mkdir(enc(p).constData(), 0777) != 0) {
                const int err = errno;
                discard();
                throw OutputError(p, systemReason(err), QStringLiteral("criar a pasta"));
            }
            created_.prepend(p);
            createdSlots_.prepend(registerTemporary(p, kMadeFolder));
        }
    }
    QByteArray pattern = enc(absolute + QStringLiteral("/.escala-XXXXXX"));
    if (!mkdtemp(pattern.data())) {
        const int err = errno;
        discard();
        throw OutputError(folder_, systemReason(err), QStringLiteral("gravar em"));
    }
    staging_ = QFile::decodeName(pattern);
    slot_ = registerTemporary(staging_, 0);
    // Held as long as this set lives, so that no other writer takes it for a dead one's.
    lock_ = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ >= 0)
        (void)flock(lock_, LOCK_EX | LOCK_NB);
}

// Starts the next staged file; the one before has to be finished first, as fd_ is overwritten
// here. The third name gets index 3 and is staged as "3".
QIODevice& OutputFolder::add(const QString& name)
{
    const int index = int(names_.size()) + 1;
    // The count is raised before the file exists, so an interrupt covers it from the start.
    if (slot_ >= 0)
        g_slots[slot_].files.store(index);
    fd_ = ::open(enc(stagedPath(index)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    names_ << name;
    if (fd_ < 0) {
        const int err = errno;
        discard();
        throw OutputError(QDir(folder_).filePath(name), systemReason(err));
    }
    device_ = std::make_unique<OutputDevice>(fd_);
    return *device_;
}

// Needs a file started by add(). The descriptor is closed even after a failed write, and err keeps
// the first reason.
void OutputFolder::finish()
{
    int err = 0;
    if (!device_->flushBuffer())
        err = device_->failure();
    else if (fsync(fd_) != 0)
        err = errno;
    const int fd = fd_;
    fd_ = -1;
    device_.reset();
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err) {
        const QString name = names_.last();
        discard();
        throw OutputError(QDir(folder_).filePath(name), systemReason(err));
    }
}

// Moves the staged files to their names in the order they were added. If the third of four cannot
// be moved, the first two are unlinked at their targets, staged files 3 and 4 are unlinked too,
// and discard() removes the folders left empty.
void OutputFolder::commit()
{
    const QString absolute = QFileInfo(folder_).absoluteFilePath();
    for (int i = 0; i < names_.size(); ++i) {
        const QString target = QDir(absolute).filePath(names_[i]);
        if (::rename(enc(stagedPath(i + 1)).constData(), enc(target).constData()) != 0) {
            const int err = errno;
            const QString failed = QDir(folder_).filePath(names_[i]);
            // Complete or absent: the files already moved go too.
            for (int j = 0; j < i; ++j)
                ::unlink(enc(QDir(absolute).filePath(names_[j])).constData());
            for (int j = i; j < names_.size(); ++j)
                ::unlink(enc(stagedPath(j + 1)).constData());
            names_.clear();
            discard();
            throw OutputError(failed, systemReason(err));
        }
    }
    ::rmdir(enc(staging_).constData());
    unregisterTemporary(slot_);
    // The made folders now belong to the output: with their slots empty, an interrupt no longer
    // tries to remove them.
    for (int& slot : createdSlots_)
        unregisterTemporary(slot);
    createdSlots_.clear();
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
    // created_ is still filled; this flag keeps the destructor from calling discard() on it.
    committed_ = true;
}

// Staged files go before their folder, and that before the created folders, innermost first,
// because rmdir() needs each one empty.
void OutputFolder::discard()
{
    device_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!staging_.isEmpty()) {
        for (int i = 1; i <= names_.size(); ++i)
            ::unlink(enc(stagedPath(i)).constData());
        ::rmdir(enc(staging_).constData());
        staging_.clear();
    }
    names_.clear();
    unregisterTemporary(slot_);
    for (const QString& dir : created_)
        ::rmdir(enc(dir).constData()); // only when empty
    created_.clear();
    for (int& slot : createdSlots_)
        unregisterTemporary(slot);
    createdSlots_.clear();
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

// ---------------------------------------------------------------------------------------------

void writeOutput(const QString& target, const std::function<void(QIODevice&)>& write)
{
    OutputFile out(target);
    out.open();
    try {
        write(out.device());
    } catch (...) {
        // A device failure is taken as the cause of whatever write() threw, so the system's reason
        // is reported instead. If write() ignores a failed write and returns, commit() still
        // throws, because the device keeps its first error.
        if (const int err = out.failure()) {
            out.discard();
            throw OutputError(target, systemReason(err));
        }
        throw; // the destructor discards
    }
    out.commit();
}

} // namespace esc
