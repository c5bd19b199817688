#pragma once
// The embedded plant database: a SQLite file that stands for the plant's Oracle database.
#include <QString>

struct sqlite3;

namespace plantdb {

// Prepares a freshly opened SQLite handle as a plant database session: attaches the plant's
// schemas (VARDO, VARDO_PEC, VARDO_FIS, VARDO_PCP, VARDO_MAT, VARDO_VEN, VARDO_FIN), registers the
// plant functions and the Oracle built-ins, and authenticates `user` with `password`.
// Throws esc::EDatabaseError naming the cause (missing file, unknown user, wrong password);
// the texts never contain a password.
void openSession(sqlite3* db, const QString& path, const QString& user, const QString& password);

} // namespace plantdb
