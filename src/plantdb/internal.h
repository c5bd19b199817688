#pragma once
// Internals shared by the session, the functions, the builders and the extension.
#include "plantdb/sqlite_api.h"

#include <QString>
#include <QByteArray>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plantdb::detail {

// Marks every file of a plant database (PRAGMA application_id).
inline constexpr int kApplicationId = 0x45534341; // "ESCA"

// The plant's schemas, attached under these names. VARDO holds the database's own tables
// (users, permissions, role, clock); the others hold plant data.
const QStringList& schemaNames();
bool isPlantDataSchema(const char* name); // VARDO_PEC, VARDO_FIS, ... (not VARDO, not main)

// Each schema lives in a file beside the main file: "<main>.<schema in lower case>".
QString schemaFilePath(const QString& mainPath, const QString& schema);
QStringList databaseFiles(const QString& mainPath); // main file first

// Tables and views of each schema, in the order SQLite looks a name up (main first).
using SchemaTables = std::vector<std::pair<QByteArray, std::vector<QByteArray>>>;

// How long a connection waits for another process's lock before it gives up with "locked".
inline constexpr int kBusyTimeoutMs = 3000;

// A file's identity (device and inode); all zero when it cannot be read.
struct FileId {
    quint64 device = 0, inode = 0;
    bool operator==(const FileId&) const = default;
};
FileId fileId(const QString& file);

// Per-connection state of the plant functions.
struct Session {
    sqlite3* db = nullptr;
    bool owner = false;        // database owner: no privilege checks, role always on
    QString user;              // authenticated database user, upper case; empty: none
    bool roleEnabled = false;
    bool companySet = false;   // session company; NULL until set
    bool companyIsInteger = true;
    sqlite3_int64 companyInteger = 0;
    double companyReal = 0;
    QString nlsDateFormat = QStringLiteral("YYYY-MM-DD HH24:MI:SS");
    int internal = 0;          // > 0 while the functions run their own statements
    std::unordered_map<const char*, sqlite3_stmt*> statements; // keyed by the SQL literal
    SchemaTables tables;       // user sessions: the files' tables when the session began
    std::vector<FileId> files; // the database's files as the session opened them (main first)

    ~Session() { finalizeStatements(); }
    void finalizeStatements();
};

// Attaches the schema files of the plant database `mainPath` to `db`. With mustExist, a missing
// file is an error naming it; otherwise the files are created. Throws esc::EDatabaseError.
void attachSchemas(sqlite3* db, const QString& mainPath, bool mustExist);
void detachSchemas(sqlite3* db);

// Registers the plant functions and the Oracle built-ins on `db` with a new session. A non-owner
// session is first restricted (read-only, defensive, no further attachments) and gets the
// privilege authorizer, which looks names up in `tables`. Returns the session (owned by the
// connection; valid until it closes). Throws esc::EDatabaseError.
Session* installSession(sqlite3* db, bool owner, const QString& user, SchemaTables tables = {});

// Registers the SQL functions of functions.cpp for `session`.
void registerFunctions(sqlite3* db, const std::shared_ptr<Session>& session);

// Checks a user's password against VARDO.USUARIO (the schemas must be attached).
bool checkUser(sqlite3* db, const QString& user, const QString& password, QString* storedName);

// Runs statement after statement; throws esc::EDatabaseError naming the failing statement.
void execScript(sqlite3* db, const QString& sql);
// The message of the connection's last error.
QString lastError(sqlite3* db);
// The name SQLite opens `file` under: the path, or a URI with immutable=1 for a WAL file on a
// read-only medium with no log beside it. Throws when its log needs a recovery.
QString openName(const QString& file);
// The text for a file that a read-only handle cannot read until a writer's leftovers are undone.
QString recoveryNeeded(const QString& file);
// A short text naming `file` for the result code `rc` of reading it: locked, truncated,
// corrupt, not a plant database, or unreadable (with the database's own message).
QString fileError(sqlite3* db, int rc, const QString& file);
// The text for a file that ends before its header says it should; empty when it does not.
QString truncationError(const QString& file);

} // namespace plantdb::detail
