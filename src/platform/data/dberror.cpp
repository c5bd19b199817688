/*
 * Sorts a database error into a DatabaseFailure kind and turns that kind into a Portuguese
 * sentence. databaseFailure weighs the evidence in a fixed order: SQLite's texts for missing
 * names, an ORA- number in the message, the native code read as an SQLite result code, and last
 * SQLite's other texts. databaseFailureText switches on the kind and, for a missing table or
 * column, cuts the name out of the same message.
 */
#include "platform/data/dberror.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace esc::data {

namespace {

// Oracle's error number in a message ("ORA-00942: ..."), or -1.
int oracleNumber(const QString& message)
{
    // Leading zeros vanish in toInt, so "ORA-00942" gives 942 and the case labels are written
    // without them. When a message lists several errors, the first one counts.
    static const QRegularExpression re(QStringLiteral("\\bORA-(\\d{5})\\b"));
    const QRegularExpressionMatch m = re.match(message);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The name after "no such table: " / "no such column: ", as the database wrote it.
QString nameAfter(const QString& message, const QString& prefix)
{
    // The search ignores case, but the name is cut from the original message and keeps its
    // spelling. An absent prefix gives "", which makes the caller choose the sentence without a
    // name.
    const qsizetype at = message.indexOf(prefix, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    QString name = message.mid(at + prefix.size()).trimmed();
    static const QRegularExpression end(QStringLiteral("[\\s,;]"));
    // Text may follow the name: "no such table: PEDIDO, x" gives "PEDIDO".
    const qsizetype stop = name.indexOf(end);
    return stop < 0 ? name : name.left(stop);
}

} // namespace

DatabaseFailure databaseFailure(const QString& message, const QString& nativeCode)
{
    const QString m = message.toLower();
    // Missing names are recognised by text first because SQLite reports them under its general
    // error code, which the switch on the code could not tell apart.
    if (m.contains(QLatin1String("no such table")))
        return DatabaseFailure::NoSuchTable;
    if (m.contains(QLatin1String("no such column")))
        return DatabaseFailure::NoSuchColumn;
    switch (oracleNumber(message)) {
    case 942: return DatabaseFailure::NoSuchTable;   // table or view does not exist
    case 904: return DatabaseFailure::NoSuchColumn;  // invalid identifier
    case 54: case 30006: case 4021: return DatabaseFailure::Locked; // resource busy, wait timed out
    case 1013: return DatabaseFailure::Interrupted;  // user requested cancel
    case 16000: case 1552: return DatabaseFailure::ReadOnly;
    case 1115: case 1116: case 1157: case 27041: return DatabaseFailure::DiskError;
    default: break;
    }
    bool ok = false;
    const int code = nativeCode.toInt(&ok);
    // An Oracle number must not be read as an SQLite code: 1034 & 0xff is 10, the value of
    // SQLITE_IOERR. An empty native code fails toInt and leaves the decision to the texts below.
    if (ok && oracleNumber(message) < 0) {
        // The low byte of an extended result code is its primary code: 261 & 0xff is 5,
        // SQLITE_BUSY.
        switch (code & 0xff) {
        case SQLITE_BUSY: case SQLITE_LOCKED: return DatabaseFailure::Locked;
        case SQLITE_IOERR: case SQLITE_FULL: return DatabaseFailure::DiskError;
        case SQLITE_NOTADB: case SQLITE_CORRUPT: return DatabaseFailure::NotADatabase;
        case SQLITE_READONLY: return DatabaseFailure::ReadOnly;
        case SQLITE_INTERRUPT: return DatabaseFailure::Interrupted;
        default: break;
        }
    }
    // The driver's code is not always at hand: SQLite's texts for the same kinds.
    if (m.contains(QLatin1String("database is locked")) || m.contains(QLatin1String("database table is locked")))
        return DatabaseFailure::Locked;
    if (m.contains(QLatin1String("disk i/o error")) || m.contains(QLatin1String("database or disk is full")))
        return DatabaseFailure::DiskError;
    if (m.contains(QLatin1String("file is not a database")) || m.contains(QLatin1String("disk image is malformed")))
        return DatabaseFailure::NotADatabase;
    if (m.contains(QLatin1String("readonly database")) || m.contains(QLatin1String("read-only database")))
        return DatabaseFailure::ReadOnly;
    // Compared whole, so a longer message that merely contains the word is not taken for an
    // interruption.
    if (m == QLatin1String("interrupted"))
        return DatabaseFailure::Interrupted;
    return DatabaseFailure::Other;
}

QString databaseFailureText(const QString& message, const QString& nativeCode)
{
    switch (databaseFailure(message, nativeCode)) {
    case DatabaseFailure::Locked:
        return QStringLiteral("O banco de dados está bloqueado por outro programa; tente de novo em instantes.");
    case DatabaseFailure::NoSuchTable: {
        // Only SQLite's wording carries the name after this prefix; ORA-00942 arrives here too and
        // gets the general sentence.
        const QString name = nameAfter(message, QStringLiteral("no such table:"));
        return name.isEmpty() ? QStringLiteral("Uma tabela do comando não existe no banco de dados, ou o usuário não tem acesso a ela.")
                              : QStringLiteral("A tabela %1 não existe no banco de dados, ou o usuário não tem acesso a ela.").arg(name);
    }
    case DatabaseFailure::NoSuchColumn: {
        const QString name = nameAfter(message, QStringLiteral("no such column:"));
        return name.isEmpty() ? QStringLiteral("Uma coluna do comando não existe no banco de dados.")
                              : QStringLiteral("A coluna %1 não existe no banco de dados.").arg(name);
    }
    case DatabaseFailure::DiskError:
        return QStringLiteral("Erro de leitura ou gravação no disco do banco de dados.");
    case DatabaseFailure::NotADatabase:
        return QStringLiteral("O arquivo do banco de dados está corrompido ou não é um banco de dados.");
    case DatabaseFailure::ReadOnly:
        return QStringLiteral("O banco de dados só pode ser lido; a operação precisaria gravar nele.");
    case DatabaseFailure::Interrupted:
        return QStringLiteral("A operação no banco de dados foi interrompida.");
    case DatabaseFailure::Other:
        break;
    }
    return {};
}

} // namespace esc::data
