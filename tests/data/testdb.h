#pragma once
// Small helpers for data tests: temporary plain SQLite databases and a connection whose session
// set-up registers a few stand-in routines instead of the plant database's.
#include "platform/common/errors.h"
#include "platform/data/connection.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace datatest {

// Calls made through the stand-in routines, in order (shared by all test connections).
inline QStringList& callLog()
{
    static QStringList log;
    return log;
}

// A SQLite file with the given script applied.
inline QString makeSqliteFile(const QTemporaryDir& dir, const QString& name, const QString& script)
{
    const QString path = dir.filePath(name);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        throw esc::Exception(QStringLiteral("cannot create %1").arg(path));
    char* err = nullptr;
    const int rc = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &err);
    const QString msg = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw esc::Exception(msg);
    return path;
}

// Embedded connection over a plain SQLite file. Its session set-up accepts only the user "U"
// and registers: set_empresa(x)/get_empresa() (per connection), set_nls_parameters(),
// escala_set_role(name, pw), escala_user(), escala_sysdate(); each call is logged.
class PlainConnection : public esc::data::Connection {
public:
    PlainConnection()
    {
        setParam(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
    }
    ~PlainConnection() override { close(); }

protected:
    void openEmbeddedSession(sqlite3* db, const QString&, const QString& user, const QString&) override
    {
        if (user != QLatin1String("U"))
            throw esc::EDatabaseError(QStringLiteral("unknown user \"%1\"").arg(user));
        company_ = QVariant();
        auto reg = [&](const char* name, int nargs, void (*fn)(sqlite3_context*, int, sqlite3_value**)) {
            sqlite3_create_function_v2(db, name, nargs, SQLITE_UTF8, this, fn, nullptr, nullptr, nullptr);
        };
        reg("vardo__pkg_vardo__set_empresa", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
            auto* self = static_cast<PlainConnection*>(sqlite3_user_data(c));
            self->company_ = sqlite3_value_double(v[0]);
            callLog() << QStringLiteral("set_empresa(%1)").arg(sqlite3_value_double(v[0]));
            sqlite3_result_null(c);
        });
        reg("vardo__pkg_vardo__get_empresa", 0, [](sqlite3_context* c, int, sqlite3_value**) {
            auto* self = static_cast<PlainConnection*>(sqlite3_user_data(c));
            if (self->company_.isNull())
                sqlite3_result_null(c);
            else
                sqlite3_result_int64(c, qint64(self->company_.toDouble()));
        });
        reg("vardo__set_nls_parameters", 0, [](sqlite3_context* c, int, sqlite3_value**) {
            callLog() << QStringLiteral("nls");
            sqlite3_result_null(c);
        });
        reg("escala_set_role", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
            const QString pw = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v[1])));
            if (pw != QLatin1String("rolepw")) {
                sqlite3_result_error(c, "invalid role password", -1);
                return;
            }
            callLog() << QStringLiteral("role(%1)").arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v[0]))));
            sqlite3_result_null(c);
        });
        reg("escala_user", 0, [](sqlite3_context* c, int, sqlite3_value**) {
            sqlite3_result_text(c, "U", -1, SQLITE_TRANSIENT);
        });
        reg("escala_sysdate", 0, [](sqlite3_context* c, int, sqlite3_value**) {
            sqlite3_result_text(c, "2024-05-01 23:59:59", -1, SQLITE_TRANSIENT);
        });
        callLog() << QStringLiteral("session");
    }

private:
    QVariant company_;
};

} // namespace datatest
