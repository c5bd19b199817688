#pragma once
// Building embedded plant databases (used by escala-plantdb, the tests and the benchmarks).
#include <QDate>
#include <QString>
#include <QStringList>

namespace plantdb {

// Demo credentials of the database user that `createDemo` and `createSynthetic` add.
// They are demo data, not secrets: documented in the README.
inline constexpr const char* kDemoUser = "ESCALA";
inline constexpr const char* kDemoPassword = "escala";

// All functions overwrite nothing: they fail with esc::Exception when `path` exists.
// The role password is stored as a salted hash only.

// The schema and the database's own tables (users, permissions, role, clock), no plant data.
void createEmpty(const QString& path, const QString& rolePassword);
// The schema, then the given SQL data script (SQLite syntax, schema-qualified table names).
void createFromScript(const QString& path, const QString& rolePassword, const QString& scriptPath);
// A realistic plant dated relative to `today`.
void createDemo(const QString& path, const QString& rolePassword, const QDate& today = QDate::currentDate());
// Deterministic synthetic plant for benchmarks: `days` days ending at `lastDay`, `lotsPerDay` lots each.
void createSynthetic(const QString& path, const QString& rolePassword, int days, int lotsPerDay,
                     const QDate& lastDay = QDate::currentDate());

// Runs a SQL script (SQLite syntax) against an existing plant database file, as the database owner.
// The script runs in one transaction (it must not hold BEGIN/COMMIT of its own); on an error
// nothing of it stays. Besides the plant functions, owner scripts may call
// escala_hash_senha(password) to add users to VARDO.USUARIO.
void runScript(const QString& path, const QString& sql);

// Shifts the database server's clock (SYSDATE) by `seconds` from the local clock.
void setClockOffset(const QString& path, qint64 seconds);

// The files of a plant database: `path` itself, then one file per schema beside it
// ("<path>.vardo", "<path>.vardo_pec", ...). Copy or remove them together.
QStringList databaseFiles(const QString& path);

} // namespace plantdb
