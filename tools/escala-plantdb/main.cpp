// escala-plantdb: builds embedded plant databases (demo, from a data script, synthetic) and
// shifts their server clock.
#include "plantdb/create.h"
#include "platform/common/errors.h"
#include "platform/common/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

namespace {

const char* kUsage =
    "Usage:\n"
    "  escala-plantdb create --demo OUT [--today YYYY-MM-DD] [--role-password PW]\n"
    "  escala-plantdb create --from DATA.sql OUT [--role-password PW]\n"
    "  escala-plantdb create --synthetic DAYS LOTS_PER_DAY OUT [--today YYYY-MM-DD] [--role-password PW]\n"
    "  escala-plantdb clock DB SECONDS\n"
    "  escala-plantdb --help\n"
    "\n"
    "create   builds a new plant database: OUT and one file per schema beside it\n"
    "         (OUT.vardo, OUT.vardo_pec, ...). Existing files are never overwritten.\n"
    "         --demo       a realistic plant around today (or --today)\n"
    "         --from       the schema, then the SQL data script (SQLite syntax,\n"
    "                      schema-qualified table names)\n"
    "         --synthetic  DAYS days ending today (or --today), LOTS_PER_DAY lots each,\n"
    "                      deterministic, for benchmarks\n"
    "         --role-password  password of the role VARDO_USER (stored as a salted hash);\n"
    "                      default: the role_password setting (ESCALA_ROLE_PASSWORD or the\n"
    "                      configuration file). Without either, nothing is created.\n"
    "clock    sets the server clock (SYSDATE) of DB to the local clock plus SECONDS.\n"
    "\n"
    "Every database has the user ESCALA with password escala (demo credentials).\n";

int fail(const QString& message)
{
    QTextStream(stderr) << "escala-plantdb: " << message << '\n';
    return 1;
}

int usageError(const QString& message)
{
    QTextStream(stderr) << "escala-plantdb: " << message << "\n\n" << kUsage;
    return 2;
}

bool toInt(const QString& text, int* out)
{
    bool ok = false;
    *out = text.toInt(&ok);
    return ok;
}

int create(QStringList args)
{
    QString mode, rolePassword, fromScript;
    bool rolePasswordGiven = false;
    QDate today = QDate::currentDate();
    QStringList positional;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--demo") || a == QLatin1String("--synthetic") || a == QLatin1String("--from")) {
            if (!mode.isEmpty())
                return usageError(QStringLiteral("choose one of --demo, --from, --synthetic"));
            mode = a.mid(2);
            if (mode == QLatin1String("from")) {
                if (args.isEmpty())
                    return usageError(QStringLiteral("--from needs a script"));
                fromScript = args.takeFirst();
            }
        } else if (a == QLatin1String("--role-password")) {
            if (args.isEmpty())
                return usageError(QStringLiteral("--role-password needs a value"));
            rolePassword = args.takeFirst();
            rolePasswordGiven = true;
        } else if (a == QLatin1String("--today")) {
            if (args.isEmpty())
                return usageError(QStringLiteral("--today needs a date"));
            today = QDate::fromString(args.takeFirst(), QStringLiteral("yyyy-MM-dd"));
            if (!today.isValid())
                return usageError(QStringLiteral("--today: not a date in the form YYYY-MM-DD"));
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option %1").arg(a));
        } else {
            positional << a;
        }
    }
    if (mode.isEmpty())
        return usageError(QStringLiteral("create needs --demo, --from or --synthetic"));
    const int expected = mode == QLatin1String("synthetic") ? 3 : 1;
    if (positional.size() != expected)
        return usageError(QStringLiteral("create --%1 expects %2 argument(s)").arg(mode).arg(expected));
    if (!rolePasswordGiven) {
        const auto setting = esc::Settings::load().rolePassword;
        if (setting)
            rolePassword = *setting;
    }
    if (rolePassword.isEmpty())
        return fail(QStringLiteral("no role password: give --role-password or set ESCALA_ROLE_PASSWORD "
                                   "(or role_password in %1); nothing was created")
                        .arg(esc::Settings::configFilePath()));
    const QString out = positional.last();
    QElapsedTimer timer;
    timer.start();
    if (mode == QLatin1String("demo")) {
        plantdb::createDemo(out, rolePassword, today);
    } else if (mode == QLatin1String("from")) {
        plantdb::createFromScript(out, rolePassword, fromScript);
    } else {
        int days = 0, lots = 0;
        if (!toInt(positional[0], &days) || !toInt(positional[1], &lots) || days < 1 || lots < 0)
            return usageError(QStringLiteral("--synthetic expects DAYS >= 1 and LOTS_PER_DAY >= 0"));
        plantdb::createSynthetic(out, rolePassword, days, lots, today);
    }
    qint64 bytes = 0;
    for (const QString& f : plantdb::databaseFiles(out))
        bytes += QFileInfo(f).size();
    QTextStream(stdout) << "created " << out << " (" << plantdb::databaseFiles(out).size() << " files, " << bytes
                        << " bytes) in " << timer.elapsed() << " ms\n";
    return 0;
}

int clock(const QStringList& args)
{
    if (args.size() != 2)
        return usageError(QStringLiteral("clock expects DB SECONDS"));
    bool ok = false;
    const qint64 seconds = args[1].toLongLong(&ok);
    if (!ok)
        return usageError(QStringLiteral("clock: SECONDS must be a whole number"));
    plantdb::setClockOffset(args[0], seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usageError(QStringLiteral("no command"));
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        QTextStream(stdout) << kUsage;
        return 0;
    }
    try {
        if (command == QLatin1String("create"))
            return create(args);
        if (command == QLatin1String("clock"))
            return clock(args);
    } catch (const esc::Exception& e) {
        return fail(e.message());
    }
    return usageError(QStringLiteral("unknown command %1").arg(command));
}
