#pragma once
// Input and output of the command-line tools: every output is written to a temporary file beside
// its target and renamed over it only when each write, the sync and the close succeeded (so it is
// complete or absent); standard output is checked up to its close; input files are read with a
// size limit. Errors are esc::Exception with one Portuguese line naming the file and the reason.
#include "platform/common/system_reason.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>

namespace esc::tools {

using esc::systemReason;

// Call first in main(). Closed standard descriptors are reserved (opened on /dev/null in the
// wrong direction, so no file opened later takes their number and writing to a closed standard
// output still fails); SIGXFSZ is ignored, so a write past the file-size limit fails with EFBIG
// instead of killing the process; SIGPIPE is left alone.
void prepareProcess();
// Whether standard output was closed when the process started.
bool standardOutputClosed();
// Flushes and closes standard output. Returns false and the reason when a write or the close
// failed.
bool finishStandardOutput(QString* error);

// Installs `handler` for SIGINT, SIGTERM and SIGHUP with `flags`, leaving alone a signal that
// whoever started the process ignores (nohup, a background job).
void onInterruptSignals(void (*handler)(int), int flags = 0);

// On SIGINT, SIGTERM and SIGHUP removes the temporary files of the outputs not yet complete, then
// ends the process by the same signal.
void removeTemporariesOnInterrupt();

// A bounded buffered writer on a file descriptor; remembers the first failure.
class FdDevice;

// One output file. "-" is standard output; an existing device or pipe (/dev/null, a FIFO) is
// written in place; anything else goes to a temporary file in the target's folder, renamed over
// the target by commit(). Destroyed without commit(), it removes the temporary file.
class OutputFile {
public:
    explicit OutputFile(QString target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void open();
    QIODevice& device();
    // Writes out the buffer, syncs and closes; a failure removes the temporary file and throws.
    void finish();
    // finish(), then the temporary file replaces the target.
    void commit();
    void discard();
    const QString& target() const { return target_; }

private:
    void fail(const QString& what, int err);

    QString target_;
    QString final_;  // the path renamed to (a symbolic link's target)
    QString temp_;
    int fd_ = -1;
    int slot_ = -1;
    enum class Kind { File, InPlace, StandardOutput } kind_ = Kind::File;
    std::unique_ptr<FdDevice> device_;
};

// A set of files written into one folder (pages): all of them, or none. The folder is created
// when missing; the files are written into a hidden staging folder inside it and moved into place
// by commit(). Destroyed without commit(), it removes the staged files, the staging folder and the
// folders it created.
class OutputFolder {
public:
    explicit OutputFolder(QString folder);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    void open();
    // Starts the next file, named `name` in the folder; the previous one must be finished.
    QIODevice& add(const QString& name);
    // Flushes, syncs and closes the current file.
    void finish();
    void commit();
    void discard();

private:
    QString stagedPath(int index) const;

    QString folder_;
    QString staging_;
    QStringList created_; // folders made by open(), deepest first
    QList<int> createdSlots_;
    QStringList names_;
    int fd_ = -1;
    int slot_ = -1;
    std::unique_ptr<FdDevice> device_;
    bool committed_ = false;
};

// Reads the whole of `path` ("-": standard input) when it holds at most `maxBytes` bytes, reading
// no further than that. `what` names the input in lower case ("o arquivo de conexão"). Throws
// esc::Exception naming it when it cannot be read or is larger.
QByteArray readBounded(const QString& path, qint64 maxBytes, const QString& what);

// Whether two paths name the same file: the same device and inode when both exist, otherwise the
// same absolute path once the folder's symbolic links are resolved.
bool sameFile(const QString& a, const QString& b);

// "64 KiB", "16 MiB": a limit as the messages state it.
QString sizeText(qint64 bytes);

} // namespace esc::tools
