#include "tool_io.h"

#include "platform/common/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace esc::tools {

QString sizeText(qint64 bytes)
{
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// ---------------------------------------------------------------------------------------------
// Temporary files to remove on an interrupt. The signal handler may run on any thread, so the
// slots are atomics and a registered path is never freed (a few bytes per output).

namespace {

constexpr int kSlots = 64;
struct Slot {
    std::atomic<const char*> path{nullptr};
    std::atomic<int> files{-1}; // -1: a file; n >= 0: a staging folder holding files 1..n;
                                // kMadeFolder: a folder made for the output, removed when empty
};
constexpr int kMadeFolder = -2;
Slot g_slots[kSlots];
bool g_stdoutClosed = false;

int registerTemporary(const QString& path, int files)
{
    const QByteArray encoded = QFile::encodeName(path);
    for (int i = 0; i < kSlots; ++i) {
        if (g_slots[i].path.load() == nullptr) {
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

// Async-signal-safe: unlink, rmdir, raise and plain memory operations only.
void removeTemporaries(int sig)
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
    signal(sig, SIG_DFL);
    raise(sig);
}

QString staged(const QString& folder, int index)
{
    return folder + QLatin1Char('/') + QString::number(index);
}

QByteArray enc(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

void prepareProcess()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            g_stdoutClosed = true;
        // Opened in the direction the stream is not used in: the number stays taken and any use
        // of the stream fails as it would when closed.
        const int r = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (r >= 0 && r != fd) {
            dup2(r, fd);
            close(r);
        }
    }
    signal(SIGXFSZ, SIG_IGN);
}

bool standardOutputClosed()
{
    return g_stdoutClosed;
}

bool finishStandardOutput(QString* error)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    const int flushErr = errno;
    if (!flushed || close(STDOUT_FILENO) != 0) {
        const int err = flushed ? errno : flushErr;
        if (error)
            *error = g_stdoutClosed ? QStringLiteral("Não foi possível gravar na saída padrão: ela está fechada.")
                                    : QStringLiteral("Não foi possível gravar na saída padrão: %1.")
                                          .arg(systemReason(err ? err : EIO));
        return false;
    }
    // The number stays taken until the process ends.
    const int r = open("/dev/null", O_RDONLY);
    if (r >= 0 && r != STDOUT_FILENO) {
        dup2(r, STDOUT_FILENO);
        close(r);
    }
    return true;
}

void onInterruptSignals(void (*handler)(int), int flags)
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue; // ignored by whoever started us (nohup, a background job): stays so
        sigaction(sig, &sa, nullptr);
    }
}

void removeTemporariesOnInterrupt()
{
    onInterruptSignals(removeTemporaries);
}

// ---------------------------------------------------------------------------------------------

class FdDevice : public QIODevice {
public:
    explicit FdDevice(int fd) : fd_(fd)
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
                return false;
            }
            if (w == 0) {
                err_ = EIO;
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

void OutputFile::fail(const QString& what, int err)
{
    discard();
    const QString name = kind_ == Kind::StandardOutput ? QStringLiteral("na saída padrão") : target_;
    throw esc::Exception(QStringLiteral("Não foi possível %1 %2: %3.").arg(what, name, systemReason(err)));
}

void OutputFile::open()
{
    if (target_ == QLatin1String("-")) {
        kind_ = Kind::StandardOutput;
        if (g_stdoutClosed)
            throw esc::Exception(QStringLiteral("Não foi possível gravar na saída padrão: ela está fechada."));
        fd_ = STDOUT_FILENO;
        device_ = std::make_unique<FdDevice>(fd_);
        return;
    }
    struct stat st {};
    const bool exists = ::stat(enc(target_).constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        throw esc::Exception(QStringLiteral("Não foi possível gravar %1: é uma pasta.").arg(target_));
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe: there is nothing to rename over; written in place.
        kind_ = Kind::InPlace;
        fd_ = ::open(enc(target_).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            fail(QStringLiteral("abrir"), errno);
        device_ = std::make_unique<FdDevice>(fd_);
        return;
    }
    kind_ = Kind::File;
    // A symbolic link keeps pointing at the file it names; the file is replaced.
    const QFileInfo info(target_);
    final_ = info.isSymLink() ? (exists ? info.canonicalFilePath() : info.symLinkTarget()) : info.absoluteFilePath();
    const QFileInfo finalInfo(final_);
    const QString dir = finalInfo.absolutePath();
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = QStringLiteral("%1/.%2.%3.tmp")
                    .arg(dir, finalInfo.fileName())
                    .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
        fd_ = ::open(enc(temp_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            const int err = errno;
            temp_.clear();
            fail(QStringLiteral("gravar"), err);
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        fail(QStringLiteral("gravar"), EEXIST);
    }
    slot_ = registerTemporary(temp_, -1);
    if (exists)
        (void)fchmod(fd_, st.st_mode & 07777); // the replaced file's permissions, as far as allowed
    device_ = std::make_unique<FdDevice>(fd_);
}

QIODevice& OutputFile::device()
{
    return *device_;
}

void OutputFile::finish()
{
    if (!device_ || fd_ < 0)
        return; // finished already
    if (!device_->flushBuffer())
        fail(QStringLiteral("gravar"), device_->failure());
    if (kind_ == Kind::StandardOutput) {
        device_.reset();
        fd_ = -1;
        return; // closed and checked by finishStandardOutput()
    }
    if (kind_ == Kind::File && fsync(fd_) != 0)
        fail(QStringLiteral("gravar"), errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0)
        fail(QStringLiteral("gravar"), errno);
}

void OutputFile::commit()
{
    finish();
    if (kind_ == Kind::File && !temp_.isEmpty()) {
        if (::rename(enc(temp_).constData(), enc(final_).constData()) != 0)
            fail(QStringLiteral("gravar"), errno);
        temp_.clear();
        unregisterTemporary(slot_);
    }
    device_.reset();
}

void OutputFile::discard()
{
    device_.reset();
    if (fd_ >= 0 && kind_ != Kind::StandardOutput)
        close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty())
        ::unlink(enc(temp_).constData());
    temp_.clear();
    unregisterTemporary(slot_);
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

void OutputFolder::open()
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder_).absoluteFilePath());
    struct stat st {};
    if (::stat(enc(absolute).constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw esc::Exception(QStringLiteral("Não foi possível gravar em %1: não é uma pasta.").arg(folder_));
    } else {
        // Made from the outermost missing folder inwards; removed again on failure.
        QStringList missing;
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
                throw esc::Exception(QStringLiteral("Não foi possível criar a pasta %1: %2.").arg(p, systemReason(err)));
            }
            created_.prepend(p);
            createdSlots_.prepend(registerTemporary(p, kMadeFolder));
        }
    }
    QByteArray pattern = enc(absolute + QStringLiteral("/.escala-XXXXXX"));
    if (!mkdtemp(pattern.data())) {
        const int err = errno;
        discard();
        throw esc::Exception(QStringLiteral("Não foi possível gravar em %1: %2.").arg(folder_, systemReason(err)));
    }
    staging_ = QFile::decodeName(pattern);
    slot_ = registerTemporary(staging_, 0);
}

QIODevice& OutputFolder::add(const QString& name)
{
    const int index = int(names_.size()) + 1;
    if (slot_ >= 0)
        g_slots[slot_].files.store(index);
    fd_ = ::open(enc(stagedPath(index)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    names_ << name;
    if (fd_ < 0) {
        const int err = errno;
        discard();
        throw esc::Exception(QStringLiteral("Não foi possível gravar %1: %2.")
                                 .arg(QDir(folder_).filePath(name), systemReason(err)));
    }
    device_ = std::make_unique<FdDevice>(fd_);
    return *device_;
}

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
    if (close(fd) != 0 && !err)
        err = errno;
    if (err) {
        const QString name = names_.last();
        discard();
        throw esc::Exception(QStringLiteral("Não foi possível gravar %1: %2.")
                                 .arg(QDir(folder_).filePath(name), systemReason(err)));
    }
}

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
            throw esc::Exception(QStringLiteral("Não foi possível gravar %1: %2.").arg(failed, systemReason(err)));
        }
    }
    ::rmdir(enc(staging_).constData());
    unregisterTemporary(slot_);
    for (int& slot : createdSlots_)
        unregisterTemporary(slot);
    createdSlots_.clear();
    committed_ = true;
}

void OutputFolder::discard()
{
    device_.reset();
    if (fd_ >= 0)
        close(fd_);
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
}

// ---------------------------------------------------------------------------------------------

QByteArray readBounded(const QString& path, qint64 maxBytes, const QString& what)
{
    const bool standardInput = path == QLatin1String("-");
    const QString name = standardInput ? QStringLiteral("a entrada padrão") : path;
    const int fd = standardInput ? STDIN_FILENO : ::open(enc(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw esc::Exception(QStringLiteral("Não foi possível ler %1 %2: %3.").arg(what, name, systemReason(errno)));
    QByteArray data;
    char chunk[64 * 1024];
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        if (data.size() + n > maxBytes) {
            if (!standardInput)
                close(fd);
            QString subject = what;
            if (!subject.isEmpty())
                subject[0] = subject[0].toUpper();
            throw esc::Exception(QStringLiteral("%1 %2 passa do limite de %3; nada foi lido.")
                                     .arg(subject, name, sizeText(maxBytes)));
        }
        data.append(chunk, n);
    }
    if (!standardInput)
        close(fd);
    if (err)
        throw esc::Exception(QStringLiteral("Não foi possível ler %1 %2: %3.").arg(what, name, systemReason(err)));
    return data;
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    const bool ea = ::stat(enc(a).constData(), &sa) == 0;
    const bool eb = ::stat(enc(b).constData(), &sb) == 0;
    if (ea && eb)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb)
        return false;
    auto normal = [](const QString& p) {
        const QFileInfo info(p);
        const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
        return (dir.isEmpty() ? info.absolutePath() : dir) + QLatin1Char('/') + info.fileName();
    };
    return normal(a) == normal(b);
}

} // namespace esc::tools
