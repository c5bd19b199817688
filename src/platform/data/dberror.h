#pragma once
// The database's own failure messages as a user reads them: a Portuguese sentence for the kinds
// a user meets (the database locked by another program, a missing table or column, a disk
// error, a file that is no database, a read-only database, a statement interrupted). The
// original message stays for the details.
#include <QString>

namespace esc::data {

enum class DatabaseFailure { Other, Locked, NoSuchTable, NoSuchColumn, DiskError, NotADatabase, ReadOnly, Interrupted };

// The kind of a failure from the database's message and its native error code (SQLite's result
// code, or Oracle's error number, as the driver reports it; empty when unknown).
DatabaseFailure databaseFailure(const QString& message, const QString& nativeCode);
// The Portuguese sentence for a failure of a known kind; "" for any other.
QString databaseFailureText(const QString& message, const QString& nativeCode);

} // namespace esc::data
