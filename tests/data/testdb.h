#pragma once
// Helpers for data tests: a fresh embedded plant database in a temporary folder and connections
// to it with the plant's session set-up.
#include "plantdb/create.h"
#include "platform/common/errors.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <stdexcept>

namespace datatest {

inline const QString kRolePassword = QStringLiteral("papel-de-teste");

// An empty plant database (schema, the demo user, the role) plus an optional owner script.
class PlantFile {
public:
    explicit PlantFile(const QString& script = {})
    {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder");
        path_ = dir_.filePath(QStringLiteral("plant.db"));
        plantdb::createEmpty(path_, kRolePassword);
        if (!script.isEmpty())
            plantdb::runScript(path_, script);
    }
    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString path_;
};

// Points `c` at the plant database as the demo user.
inline void configure(esc::data::Connection& c, const QString& path)
{
    c.setParam(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
    c.setParam(QStringLiteral("Database"), path);
    c.setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
    c.setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
}

// The plant's session set-up: role, NLS, company from "DEFAULT COMPANY". Each step is logged.
inline void installSessionSetup(esc::data::Connection& c, QStringList* log = nullptr,
                                const QString& rolePassword = kRolePassword)
{
    c.afterConnect = [log, rolePassword](esc::data::Connection& conn) {
        esc::data::Query q(&conn);
        q.secret = true;
        q.setSqlText(QStringLiteral("SET ROLE VARDO_USER IDENTIFIED BY \"%1\"").arg(rolePassword));
        q.execSQL();
        if (log)
            *log << QStringLiteral("role");
        q.secret = false;
        q.setSqlText(QStringLiteral("BEGIN VARDO.SET_NLS_PARAMETERS; END;"));
        q.execSQL();
        if (log)
            *log << QStringLiteral("nls");
        q.setSqlText(QStringLiteral("BEGIN VARDO.PKG_VARDO.SET_EMPRESA(:empresa); END;"));
        q.setFloat(QStringLiteral("empresa"), conn.param(QStringLiteral("DEFAULT COMPANY")).toDouble());
        q.execSQL();
        if (log)
            *log << QStringLiteral("company");
    };
}

// The session company as the database reports it (null -> 0).
inline int sessionCompany(esc::data::Connection& c)
{
    esc::data::Query q(&c);
    q.setSqlText(QStringLiteral("select VARDO.PKG_VARDO.Get_Empresa EMPRESA from dual"));
    const esc::data::ResultSet rs = q.openAll();
    return rs.rows.at(0).at(0).toInt();
}

} // namespace datatest
