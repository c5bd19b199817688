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
// The second connection must be on the very files the session opened: a file at `path` that is
// another file (another folder's database through a relative name, a file put in its place)
// is refused with EDatabaseError.
void resumeSession(sqlite3* db, const QString& path, const void* saved);

// Makes the files of the plant database `path` readable by a read-only handle and returns the
// name to open its main file under (the path, or a "file:" URI). A writer that stopped in the
// middle of a transaction leaves a journal beside a file; it is rolled back here, as any SQLite
// reader would, on a connection of its own opened for writing just long enough (the read-only
// handle cannot). A WAL database on a read-only medium with no log beside it opens as immutable.
// Throws esc::EDatabaseError when a file needs a recovery that cannot be done here (a read-only
// medium), or when it cannot be read.
QString prepareFiles(const QString& path);

// One read transaction on the session's handle `db`: the statements run between beginRead and
// endRead see the database at one moment, every schema file included (each file is read at
// beginRead, so that none starts later). Throws esc::EDatabaseError. endRead never throws.
void beginRead(sqlite3* db);
void endRead(sqlite3* db);

} // namespace plantdb
