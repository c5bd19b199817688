#pragma once
// Input and output of the command-line tools: outputs are complete or absent (the common writer,
// platform/common/output_file.h); standard output is checked up to its close; input files are
// read with a size limit. Errors are esc::Exception with one Portuguese line naming the file and the reason.
#include "platform/common/output_file.h"
#include "platform/common/system_reason.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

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

// An output of a tool (see esc::OutputFile); "-" fails at once when standard output was closed
// when the process started.
class OutputFile : public esc::OutputFile {
public:
    using esc::OutputFile::OutputFile;
    void open();
};
using esc::OutputFolder;

// Reads the whole of `path` ("-": standard input) when it holds at most `maxBytes` bytes, reading
// no further than that. `what` names the input in lower case ("o arquivo de conexão"). Throws
// esc::Exception naming it when it cannot be read or is larger.
QByteArray readBounded(const QString& path, qint64 maxBytes, const QString& what);

// "64 KiB", "16 MiB": a limit as the messages state it.
QString sizeText(qint64 bytes);

} // namespace esc::tools
