// Building plant databases and running scripts against them as their owner.
#include "plantdb/create.h"

#include "plantdb/writer.h"
#include "platform/common/errors.h"

#include <QFile>

namespace plantdb {

using namespace detail;

void createEmpty(const QString& path, const QString& rolePassword)
{
    Builder b(path, rolePassword);
    b.commit();
}

void createFromScript(const QString& path, const QString& rolePassword, const QString& scriptPath)
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly))
        throw esc::Exception(QStringLiteral("Não foi possível ler o script %1: %2").arg(scriptPath, file.errorString()));
    const QString sql = QString::fromUtf8(file.readAll());
    Builder b(path, rolePassword);
    try {
        b.exec(sql);
    } catch (const esc::EDatabaseError& e) {
        throw esc::EDatabaseError(QStringLiteral("%1: %2").arg(scriptPath, e.message()));
    }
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
        sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void setClockOffset(const QString& path, qint64 seconds)
{
    runScript(path, QStringLiteral("INSERT OR REPLACE INTO VARDO.RELOGIO (ID_RELOGIO, DESLOCAMENTO_SEGUNDOS) "
                                   "VALUES (1, %1)").arg(seconds));
}

QStringList databaseFiles(const QString& path)
{
    return detail::databaseFiles(path);
}

} // namespace plantdb
