#pragma once
// Outputs written completely or not at all. A file is written into an unnamed temporary file in
// its target's folder (a hidden, locked named one where the file system has no unnamed files),
// synced, and only then takes the target's name in one rename; a set of files (the pages of a
// report) is staged in a hidden folder inside the target folder and moved into place once every
// file is complete. A failure, an exception or a destruction without commit() leaves the targets
// as they were. Errors are OutputError: one Portuguese sentence naming the file and the system's
// reason (systemReason()).
//
// A process killed outright (SIGKILL, a crash) cannot remove what it staged; the next output
// written into the same folder removes what such a process left there (see
// removeStaleTemporaries()).
#include "platform/common/errors.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace esc {

// A file that could not be written: file() as the caller named it, reason() the system's reason
// in Portuguese; message() is "Não foi possível gravar FILE: REASON.".
class OutputError : public Exception {
public:
    OutputError(QString file, QString reason, const QString& verb = QStringLiteral("gravar"));
    const QString& file() const { return file_; }
    const QString& reason() const { return reason_; }

private:
    QString file_;
    QString reason_;
};

class OutputDevice;

// One output file. "-" is standard output (written and checked, never renamed); an existing
// device or pipe (/dev/null, a FIFO) is written in place; a symbolic link keeps pointing at the
// file it names, which is replaced; anything else is replaced by rename. The new file keeps the
// permissions of the file it replaces, or gets 0666 less the umask.
class OutputFile {
public:
    explicit OutputFile(QString target);
    ~OutputFile();               // without commit(): nothing of it stays
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void open();
    // Where the contents go. A failed write returns -1 and is remembered; finish() reports it.
    QIODevice& device();
    // Writes out the buffer, syncs and closes; a failure discards the output and throws.
    void finish();
    // finish(), then the file takes the target's name.
    void commit();
    void discard();
    const QString& target() const { return target_; }
    // The error number of the first write that failed; 0 when none did.
    int failure() const;

private:
    [[noreturn]] void fail(int err, const QString& verb = QStringLiteral("gravar"));
    void openNamedTemporary(const QString& dir, const QString& name);

    QString target_;
    QString final_;   // the path renamed over (a symbolic link's target)
    QString temp_;    // a named temporary file ("" while the file has no name)
    int fd_ = -1;     // the file written
    int hold_ = -1;   // keeps the file (and its lock) until it is renamed
    int slot_ = -1;
    enum class Kind { File, Unnamed, InPlace, StandardOutput } kind_ = Kind::File;
    bool finished_ = false;
    std::unique_ptr<OutputDevice> device_;
};

// A set of files written into one folder: all of them, or none. The folder (and the folders
// above it) is made when missing and removed again on failure.
class OutputFolder {
public:
    explicit OutputFolder(QString folder);
    ~OutputFolder();             // without commit(): nothing of it stays
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    void open();
    // Starts the next file, named `name` in the folder; the previous one must be finished.
    QIODevice& add(const QString& name);
    // Writes out, syncs and closes the current file; a failure discards the set and throws.
    void finish();
    // Moves every file into place.
    void commit();
    void discard();

private:
    QString stagedPath(int index) const;

    QString folder_;
    QString staging_;
    QStringList created_;  // folders made by open(), deepest first
    QList<int> createdSlots_;
    QStringList names_;
    int fd_ = -1;
    int lock_ = -1;        // the staging folder, locked while this set lives
    int slot_ = -1;
    bool committed_ = false;
    std::unique_ptr<OutputDevice> device_;
};

// Writes `target` through `write` (an OutputFile: complete or absent). A failed write, sync or
// rename raises OutputError, also when `write` stopped with an exception of its own because a
// write failed; any other exception of `write` passes unchanged. Either way nothing is left.
void writeOutput(const QString& target, const std::function<void(QIODevice&)>& write);

// Removes, in `folder`, the temporary files and staging folders of outputs whose process has
// ended without removing them (killed, crashed): only names of this writer's own patterns, owned
// by this user, and either not locked (every writer holds a lock on its temporaries while it
// lives) and older than a minute (the moment between making one and locking it), or, on a file
// system without locks, older than a day. Returns how many it removed. Failures are ignored.
int removeStaleTemporaries(const QString& folder);

// Removes the temporaries of the outputs of this process not yet complete. Async-signal-safe:
// for a program's handler of SIGINT/SIGTERM, which then ends the process.
void removeOutputTemporaries() noexcept;

// Passes writes on to an output and keeps a copy of what it took: the bytes that left (for the
// emission archive).
class CopyingDevice : public QIODevice {
public:
    CopyingDevice(QIODevice& out, QByteArray& copy) : out_(out), copy_(copy) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 n = out_.write(data, size);
        if (n > 0)
            copy_.append(data, n);
        return n;
    }

private:
    QIODevice& out_;
    QByteArray& copy_;
};

} // namespace esc
