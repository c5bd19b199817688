/*
 * Handles standard streams, interrupts and bounded input for command-line tools. prepareProcess
 * fills any closed standard descriptor and records a closed standard output in g_stdoutClosed,
 * which OutputFile::open and finishStandardOutput consult later, so it has to run before files are
 * opened. finishStandardOutput belongs at the end, since it closes the real output.
 */
#include "tool_io.h"

#include "platform/common/errors.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace esc::tools {

// A unit is used only when it divides the size exactly, so no figure is rounded: 1048576 gives "1
// MiB", 1572864 gives "1536 KiB" and 1500 gives "1500 bytes".
QString sizeText(qint64 bytes)
{
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

namespace {

bool g_stdoutClosed = false;

// Restores the default action and raises the signal again, so the process still ends by that
// signal and its parent can tell an interrupt from an ordinary exit.
void removeTemporaries(int sig)
{
    esc::removeOutputTemporaries();
    signal(sig, SIG_DFL);
    raise(sig);
}

QByteArray enc(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

void prepareProcess()
{
    // If a number from 0 to 2 stayed free, the next file opened would get it, and messages meant
    // for the stream would land in that file.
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
    // With the signal ignored, a write beyond the file size limit fails with EFBIG and can be
    // reported, instead of killing the process.
    signal(SIGXFSZ, SIG_IGN);
}

bool standardOutputClosed()
{
    return g_stdoutClosed;
}

bool finishStandardOutput(QString* error)
{
    // Cleared so that an old error is not blamed. If an earlier write failed but this flush
    // succeeds, errno stays 0 and EIO is reported in its place.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    const int flushErr = errno;
    // close() is checked too, because some file systems report a failed write only then. A tool
    // that started with the output closed and printed nothing still succeeds here.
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

// The flags go straight to sigaction: with SA_RESTART an interrupted read resumes by itself,
// without it the read fails with EINTR.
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

void OutputFile::open()
{
    // Checked up front because descriptor 1 is by then a read-only /dev/null, and the error from
    // writing to it would not tell the user that the output was closed.
    if (target() == QLatin1String("-") && g_stdoutClosed)
        throw esc::Exception(QStringLiteral("Não foi possível gravar na saída padrão: ela está fechada."));
    esc::OutputFile::open();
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
        // Reads until end of file and does not ask for a size first, so pipes and growing files
        // are held to the limit as well.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        // Tested before appending, so `data` never exceeds the limit. With a limit of 100, 60
        // bytes held and 40 more are accepted; 41 more throw.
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
    // The error was saved in `err` because close() may change errno; a partial read is thrown
    // away, not returned.
    if (err)
        throw esc::Exception(QStringLiteral("Não foi possível ler %1 %2: %3.").arg(what, name, systemReason(err)));
    return data;
}

} // namespace esc::tools
