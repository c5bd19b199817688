#pragma once
// The embedded plant database: a SQLite file that stands for the plant's Oracle database.
#include <QString>
#include <memory>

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

// The state of the session on `db` (its user, role, session company, date format and the tables
// its privileges were read from), copied on the thread that uses `db`; nullptr when `db` has no
// plant session.
std::shared_ptr<const void> saveSession(sqlite3* db);
// Prepares a freshly opened handle on the same database file `path` as a second connection of a
// saved session, for statements run on another thread: the same schemas, functions, restrictions
// and state. The session was authenticated when it opened, so no password is checked again.
// Throws esc::EDatabaseError as openSession does.
void resumeSession(sqlite3* db, const QString& path, const void* saved);

} // namespace plantdb
