#pragma once
// Building embedded plant databases (used by escala-plantdb, the tests and the benchmarks).
#include "platform/common/errors.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <utility>

namespace plantdb {

// Demo credentials of the database user that `createDemo` and `createSynthetic` add.
// They are demo data, not secrets: documented in the README.
inline constexpr const char* kDemoUser = "ESCALA";
inline constexpr const char* kDemoPassword = "escala";

// All functions overwrite nothing: they fail with esc::Exception when `path` exists.
// The role password is stored as a salted hash only. A creation that fails or is interrupted
// removes every file it made.

// The plant a synthetic database can hold: days and lots per day, each from 1.
inline constexpr int kMaxSyntheticDays = 36600;
inline constexpr int kMaxSyntheticLotsPerDay = 1000000;

// A data script is read as a stream: at most `total` bytes in all, and at most `statement` bytes
// of text waiting for the end of a statement (a statement, or a quoted text, that does not end).
// Beyond either, creation fails saying which.
struct ScriptLimits {
    qint64 total = qint64(256) << 20;
    qint64 statement = qint64(16) << 20;
};

// The schema and the database's own tables (users, permissions, role, clock), no plant data.
void createEmpty(const QString& path, const QString& rolePassword);
// The schema, then the given SQL data script (SQLite syntax, schema-qualified table names).
void createFromScript(const QString& path, const QString& rolePassword, const QString& scriptPath,
                      const ScriptLimits& limits = {});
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

// Shifts the database server's clock (SYSDATE) by `seconds` from the local clock. The offset must
// keep the server's date, at `now`, inside the dates the database holds (years 1 to 9999): see
// clockOffsetRange(). Throws esc::Exception otherwise.
void setClockOffset(const QString& path, qint64 seconds);
// The smallest and largest offsets from `now` whose date the database holds.
std::pair<qint64, qint64> clockOffsetRange(const QDateTime& now = QDateTime::currentDateTime());

// Stops a creation running in this process at its next step; it then fails with
// CreationInterrupted and removes its files. Async-signal-safe: meant for SIGINT/SIGTERM
// handlers. Stays in force for the rest of the process.
void interruptCreation() noexcept;
bool creationInterrupted() noexcept;
class CreationInterrupted : public esc::Exception {
public:
    CreationInterrupted();
};

// The files of a plant database: `path` itself, then one file per schema beside it
// ("<path>.vardo", "<path>.vardo_pec", ...). Copy or remove them together.
QStringList databaseFiles(const QString& path);

} // namespace plantdb
