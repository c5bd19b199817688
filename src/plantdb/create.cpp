// Building plant databases and running scripts against them as their owner.
#include "plantdb/create.h"

#include "plantdb/writer.h"
#include "platform/common/errors.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace plantdb {

using namespace detail;

namespace {
// Shared by the signal side (interruptCreation) and the read loop of createFromScript. No function
// here sets it back to false, so a later createFromScript also stops on its first pass.
std::atomic<bool> g_interrupted{false};

// Uses MiB for whole multiples only, so a limit is never shown rounded: 16777216 gives "16 MiB",
// 1572864 gives "1572864 bytes".
QString sizeText(qint64 bytes)
{
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// An atomic built on a lock could deadlock when the signal interrupts the thread that holds it.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
} // namespace

void interruptCreation() noexcept
{
    g_interrupted.store(true);
}

bool creationInterrupted() noexcept
{
    return g_interrupted.load();
}

CreationInterrupted::CreationInterrupted()
    : esc::Exception(QStringLiteral("A criação do banco de dados foi interrompida; nenhum arquivo ficou."))
{
}

void createEmpty(const QString& path, const QString& rolePassword)
{
    Builder b(path, rolePassword);
    b.commit();
}

void createFromScript(const QString& path, const QString& rolePassword, const QString& scriptPath,
                      const ScriptLimits& limits)
{
    // Plain reads: an interrupt signal ends a read that waits on a pipe (Qt's reads retry).
    const int fd = ::open(QFile::encodeName(scriptPath).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw esc::Exception(QStringLiteral("Não foi possível ler o script %1: %2").arg(scriptPath, QString::fromLocal8Bit(std::strerror(errno))));
    // Closes the descriptor on every way out, the throws below included. It is in place before the
    // Builder, whose constructor may throw too.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    Builder b(path, rolePassword);
    // Read as a stream: what is complete up to the last ";" of each chunk runs, the rest waits for
    // the next chunk. Memory stays within one statement plus one chunk.
    constexpr qint64 kChunk = 1 << 20;
    // Kept as bytes, not QString: a chunk can end in the middle of a UTF-8 character, and decoding
    // waits until the rest has arrived.
    QByteArray pending;
    qint64 total = 0;
    qint64 line = 1; // line of the first pending byte, for the messages
    auto run = [&](qsizetype length) {
        const QByteArray text = pending.left(length);
        try {
            b.exec(QString::fromUtf8(text));
        } catch (const CreationInterrupted&) {
            // This handler must stand first: CreationInterrupted derives from esc::Exception, and
            // the handler below would turn it into an EDatabaseError.
            throw;
        } catch (const esc::Exception& e) {
            throw esc::EDatabaseError(QStringLiteral("%1: %2").arg(scriptPath, e.message()));
        }
        line += text.count('\n');
        pending.remove(0, length);
    };
    for (;;) {
        if (creationInterrupted())
            throw CreationInterrupted();
        QByteArray chunk(kChunk, Qt::Uninitialized);
        const ssize_t n = ::read(fd, chunk.data(), size_t(kChunk));
        // Back to the top, where the flag is tested: an interrupt request ends the creation there,
        // any other signal just repeats the read.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw esc::Exception(QStringLiteral("Não foi possível ler o script %1: %2")
                                     .arg(scriptPath, QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            break; // end of the script
        chunk.truncate(n);
        total += chunk.size();
        if (total > limits.total)
            throw esc::Exception(QStringLiteral("O script %1 passa do limite de %2; nada foi criado.")
                                     .arg(scriptPath, sizeText(limits.total)));
        // The position counts from 0 over the whole script: with 1048576 bytes before this chunk,
        // a null at index 10 is reported as 1048586.
        if (const qsizetype nul = chunk.indexOf('\0'); nul >= 0)
            throw esc::Exception(QStringLiteral("O script %1 tem um byte nulo (posição %2): não é um texto SQL; "
                                                "nada foi criado.")
                                     .arg(scriptPath)
                                     .arg(total - chunk.size() + nul));
        pending += chunk;
        // A ";" inside a quoted text, a comment or a trigger body does not complete the SQL. Then
        // nothing runs, not even complete statements before it, and all of it waits for the next
        // chunk.
        const qsizetype semicolon = pending.lastIndexOf(';');
        if (semicolon >= 0 && sqlite3_complete(pending.left(semicolon + 1).constData()))
            run(semicolon + 1);
        if (pending.size() > limits.statement) {
            qint64 at = line; // the line where the unfinished text starts
            for (const char ch : pending) {
                if (ch == '\n')
                    ++at;
                else if (ch != ' ' && ch != '\t' && ch != '\r')
                    break;
            }
            throw esc::Exception(QStringLiteral("O script %1 passa de %3 sem terminar uma instrução (a partir da linha %2); "
                                                "nada foi criado.")
                                     .arg(scriptPath)
                                     .arg(at)
                                     .arg(sizeText(limits.statement)));
        }
    }
    if (!pending.trimmed().isEmpty())
        run(pending.size());
    b.commit();
}

void runScript(const QString& path, const QString& sql)
{
    OwnerConnection c(path);
    execScript(c.db(), QStringLiteral("BEGIN"));
    try {
        execScript(c.db(), sql);
        execScript(c.db(), QStringLiteral("COMMIT"));
    } catch (...) {
        // Called directly with its result ignored, so a failing ROLLBACK cannot replace the error
        // being rethrown.
        sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::pair<qint64, qint64> clockOffsetRange(const QDateTime& now)
{
    // `first` lies before `now`, so the lower bound is negative. At 9999-12-31 23:59:00 the upper
    // bound is 59.
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0, 0));
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59));
    return {now.secsTo(first), now.secsTo(last)};
}

void setClockOffset(const QString& path, qint64 seconds)
{
    const auto [low, high] = clockOffsetRange();
    if (seconds < low || seconds > high)
        throw esc::Exception(QStringLiteral("Deslocamento de %1 segundos fora do intervalo de datas do banco "
                                            "(anos 1 a 9999): de %2 a %3 segundos a partir de agora.")
                                 .arg(seconds)
                                 .arg(low)
                                 .arg(high));
    runScript(path, QStringLiteral("INSERT OR REPLACE INTO VARDO.RELOGIO (ID_RELOGIO, DESLOCAMENTO_SEGUNDOS) "
                                   "VALUES (1, %1)").arg(seconds));
}

QStringList databaseFiles(const QString& path)
{
    // The qualifier is needed: the bare name would also find this function itself.
    return detail::databaseFiles(path);
}

} // namespace plantdb
