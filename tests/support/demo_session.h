#pragma once
// For the screenshot programs: the demo plant database in a temporary folder, and the session
// module's connection pointed at it as the demo user of company 1.
#include "plantdb/create.h"
#include "session/U_Global_Library.h"

#include <QString>
#include <QTemporaryDir>
#include <cstdio>

namespace testsupport {

// Needs ESCALA_ROLE_PASSWORD (the role password the database is made with); without it, says so
// on one line as `program` and returns false. `dir` holds the database while it is used.
inline bool openDemoSession(const char* program, const QTemporaryDir& dir)
{
    const QString role = qEnvironmentVariable("ESCALA_ROLE_PASSWORD");
    if (role.isEmpty()) {
        std::fprintf(stderr, "%s: set ESCALA_ROLE_PASSWORD\n", program);
        return false;
    }
    qputenv("ESCALA_DRIVER", "SQLite");
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    plantdb::createDemo(db, role);

    Global_Library = new TGlobal_Library();
    esc::data::Connection& c = mainConnection();
    c.setParam(QStringLiteral("Database"), db);
    c.setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
    c.setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
    c.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    return true;
}

} // namespace testsupport
