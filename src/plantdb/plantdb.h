#pragma once
// The embedded plant database: a SQLite file that stands for the plant's Oracle database.
#include <QString>

struct sqlite3;

namespace plantdb {

// Prepares a freshly opened SQLite handle as a plant database session: attaches the plant's
// schemas (VARDO, VARDO_PEC, VARDO_FIS, VARDO_PCP, VARDO_MAT, VARDO_VEN, VARDO_FIN), authenticates
// `user` with `password`, registers the plant functions and the Oracle built-ins, and restricts
// the session to reading the schemas, calling the functions and setting the session company.
// Throws esc::EDatabaseError with a short Portuguese text naming the cause (a missing, empty,
// locked, truncated or corrupt file, a file of something else, an unknown user or a wrong
// password); the texts never contain a password. The data layer reaches it through the embedded
// driver that driver.cpp registers.
void openSession(sqlite3* db, const QString& path, const QString& user, const QString& password);

} // namespace plantdb
