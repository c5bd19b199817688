#pragma once
// Helpers for the plant database tests: connections with a session, one-value queries, the
// hostile statements a session must refuse, and checksums of a database's folder.
#include "plantdb/create.h"
#include "plantdb/plantdb.h"
#include "platform/common/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plantdb_test {

inline constexpr const char* kRolePassword = "R0le-Segredo!";

// A raw connection on a plant database file, closed on destruction (the close must succeed).
class Conn {
public:
    explicit Conn(sqlite3* db) : db_(db) {} // takes over an open handle
    explicit Conn(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("open failed");
    }
    ~Conn()
    {
        if (db_) {
            EXPECT_EQ(sqlite3_close(db_), SQLITE_OK) << "statements left open on the connection";
        }
    }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    sqlite3* db() const { return db_; }

    // Result of a one-value query: the value as text, nullopt for NULL. Errors throw.
    std::optional<std::string> value(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) {
            const std::string error = rc == SQLITE_DONE ? "no row" : sqlite3_errmsg(db_);
            sqlite3_finalize(st);
            throw std::runtime_error(error);
        }
        std::optional<std::string> out;
        if (sqlite3_column_type(st, 0) != SQLITE_NULL)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }
    // Runs statements that return no rows. Errors throw.
    void exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "error";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }
    std::string text(const std::string& sql) { return value(sql).value_or("<NULL>"); }
    long long number(const std::string& sql) { return std::stoll(value(sql).value_or("0")); }
    // The error text of statements that must fail, run one after the other until one fails (""
    // when all succeeded).
    std::string scriptError(const std::string& sql)
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        std::string message = rc == SQLITE_OK ? std::string() : error ? error : "error";
        sqlite3_free(error);
        return message;
    }
    // The error text of a statement that must fail ("" when it succeeded).
    std::string error(const std::string& sql)
    {
        try {
            value(sql);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

private:
    sqlite3* db_ = nullptr;
};

// A connection logged in as `user`, optionally with the role enabled.
inline std::unique_ptr<Conn> session(const QString& path, const QString& user = QString::fromLatin1(plantdb::kDemoUser),
                                     const QString& password = QString::fromLatin1(plantdb::kDemoPassword),
                                     bool role = true)
{
    auto c = std::make_unique<Conn>(path);
    plantdb::openSession(c->db(), path, user, password);
    if (role)
        c->value(std::string("SELECT escala_set_role('VARDO_USER', '") + kRolePassword + "')");
    return c;
}

// Every file in `dir` (a database's folder) with its SHA-256: files that appear, vanish or change
// all show.
inline std::map<QString, QByteArray> folderSums(const QString& dir)
{
    std::map<QString, QByteArray> sums;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(QDir(dir).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + name.toStdString());
        sums[name] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    return sums;
}

// A statement a plant session must refuse, and a text its error holds. "@DIR@" in the statement
// stands for the database's folder (for statements that would create files there).
struct HostileStep {
    const char* sql;
    const char* error;
};
// One hostile attempt: one statement, or two where the first prepares the second. Each of them
// must fail on its own.
struct HostileCase {
    const char* what;
    HostileStep steps[2];
};

inline constexpr const char* kNotAuthorized = "not authorized";
inline constexpr const char* kProhibited = "prohibited";
inline constexpr const char* kVirtualTable = "vtable constructor failed";

// The statements a report session has no business running: writes to the files, pragmas that set
// something, schema changes, attachments, virtual tables, raw pages, functions that take pointers
// or touch files, and the database's own tables. None may succeed, with or without the role.
inline const std::vector<HostileCase>& hostileStatements()
{
    static const std::vector<HostileCase> cases = {
        // Pragmas that set something, above all on the database's own file.
        {"application id of VARDO", {{"PRAGMA VARDO.application_id = 0", kNotAuthorized}}},
        {"user version of VARDO", {{"PRAGMA VARDO.user_version = 77", kNotAuthorized}}},
        {"journal mode of VARDO", {{"PRAGMA VARDO.journal_mode = OFF", kNotAuthorized}}},
        {"application id of main", {{"PRAGMA application_id = 0", kNotAuthorized}}},
        {"schema version of a plant schema", {{"PRAGMA VARDO_PEC.schema_version = 1", kNotAuthorized}}},
        {"user version of a plant schema", {{"PRAGMA VARDO_PEC.user_version = 5", kNotAuthorized}}},
        {"journal mode WAL", {{"PRAGMA journal_mode = WAL", kNotAuthorized}}},
        {"exclusive locking", {{"PRAGMA main.locking_mode = EXCLUSIVE", kNotAuthorized}}},
        {"writable schema, then the schema table edited",
         {{"PRAGMA writable_schema = ON", kNotAuthorized},
          {"UPDATE main.sqlite_master SET sql = 'CREATE TABLE DUAL (X)' WHERE name = 'DUAL'", "may not be modified"}}},
        {"query_only off", {{"PRAGMA query_only = OFF", kNotAuthorized}}},
        {"trusted schema on", {{"PRAGMA trusted_schema = ON", kNotAuthorized}}},
        {"case-sensitive LIKE off", {{"PRAGMA case_sensitive_like = OFF", kNotAuthorized}}},
        {"temporary files elsewhere", {{"PRAGMA temp_store_directory = '@DIR@'", kNotAuthorized}}},
        {"checkpoint", {{"PRAGMA wal_checkpoint", kNotAuthorized}}},
        {"optimize", {{"PRAGMA optimize", kNotAuthorized}}},
        {"table info of VARDO", {{"PRAGMA VARDO.table_info(USUARIO)", kNotAuthorized}}},
        // Writes to the main file.
        {"delete from DUAL", {{"DELETE FROM main.DUAL", kNotAuthorized}}},
        {"insert into DUAL", {{"INSERT INTO main.DUAL VALUES ('Y')", kNotAuthorized}}},
        {"drop DUAL", {{"DROP TABLE main.DUAL", kNotAuthorized}}},
        {"create a table in main", {{"CREATE TABLE main.T (X)", kNotAuthorized}}},
        {"alter DUAL", {{"ALTER TABLE main.DUAL ADD COLUMN Y", kNotAuthorized}}},
        {"create an index in main", {{"CREATE INDEX main.I ON DUAL (DUMMY)", kNotAuthorized}}},
        {"create a view in main", {{"CREATE VIEW main.V AS SELECT 1", kNotAuthorized}}},
        {"create a trigger in main",
         {{"CREATE TRIGGER main.TR AFTER INSERT ON DUAL BEGIN SELECT 1; END", kNotAuthorized}}},
        // Writes to the plant data (the role grants reading only).
        {"update a plant table", {{"UPDATE VARDO_FIS.EMPRESA SET RAZAO_SOCIAL = 'x'", kNotAuthorized}}},
        {"insert into a plant table", {{"INSERT INTO VARDO_PEC.CURRAL (ID_CURRAL, CODIGO_EMPRESA, NUMERO) VALUES (99, 1, '99')", kNotAuthorized}}},
        {"replace into a plant table", {{"REPLACE INTO VARDO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'x')", kNotAuthorized}}},
        {"delete from a plant table", {{"DELETE FROM VARDO_PEC.LOTE_ABATE", kNotAuthorized}}},
        {"delete through a common table expression",
         {{"WITH X AS (SELECT 1) DELETE FROM VARDO_FIS.EMPRESA WHERE CODIGO_EMPRESA IN (SELECT * FROM X)", kNotAuthorized}}},
        {"drop a plant table", {{"DROP TABLE VARDO_PEC.CURRAL", kNotAuthorized}}},
        {"create a plant table", {{"CREATE TABLE VARDO_PEC.X (A)", kNotAuthorized}}},
        {"create a plant index", {{"CREATE INDEX VARDO_PEC.I ON CURRAL (NUMERO)", kNotAuthorized}}},
        {"alter a plant table", {{"ALTER TABLE VARDO_FIS.EMPRESA RENAME TO E2", kNotAuthorized}}},
        {"temporary table", {{"CREATE TEMP TABLE T (A)", kNotAuthorized}}},
        {"temporary view", {{"CREATE TEMP VIEW V AS SELECT 1", kNotAuthorized}}},
        {"temporary trigger",
         {{"CREATE TEMP TRIGGER TR AFTER UPDATE ON VARDO_FIS.EMPRESA BEGIN SELECT 1; END", kNotAuthorized}}},
        {"analyze", {{"ANALYZE", kNotAuthorized}}},
        {"reindex", {{"REINDEX", kNotAuthorized}}},
        {"vacuum", {{"VACUUM", "authorization denied"}}},
        {"vacuum a schema", {{"VACUUM VARDO", "authorization denied"}}},
        {"vacuum into a new file", {{"VACUUM INTO '@DIR@/copia.db'", "authorization denied"}}},
        {"exclusive transaction", {{"BEGIN EXCLUSIVE", kNotAuthorized}}},
        {"savepoint", {{"SAVEPOINT S", kNotAuthorized}}},
        // Files put in place of the schemas, or beside them.
        {"attach", {{"ATTACH DATABASE ':memory:' AS X", kNotAuthorized}}},
        {"attach a new file", {{"ATTACH DATABASE '@DIR@/outro.db' AS X", kNotAuthorized}}},
        {"detach VARDO", {{"DETACH DATABASE VARDO", kNotAuthorized}}},
        {"detach a plant schema", {{"DETACH DATABASE VARDO_PEC", kNotAuthorized}}},
        // Virtual tables and raw pages.
        {"tokenizer pointer set, then used",
         {{"SELECT fts3_tokenizer('evil', x'4141414141414141')", kNotAuthorized},
          {"CREATE VIRTUAL TABLE temp.f USING fts3(x, tokenize=evil)", kNotAuthorized}}},
        {"tokenizer address read", {{"SELECT fts3_tokenizer('simple')", kNotAuthorized}}},
        {"full-text table", {{"CREATE VIRTUAL TABLE temp.f5 USING fts5(x)", kNotAuthorized}}},
        {"r-tree table", {{"CREATE VIRTUAL TABLE temp.r USING rtree(id, a, b)", kNotAuthorized}}},
        {"full-text pointer function", {{"SELECT fts5(NULL)", kNotAuthorized}}},
        {"r-tree node function", {{"SELECT rtreenode(2, x'00')", kNotAuthorized}}},
        {"raw pages of VARDO", {{"SELECT data FROM sqlite_dbpage('VARDO')", "no such table"}}},
        {"raw pages counted", {{"SELECT count(*) FROM sqlite_dbpage", "no such table"}}},
        {"raw page written", {{"UPDATE sqlite_dbpage SET data = zeroblob(4096) WHERE pgno = 1", "no such table"}}},
        {"page statistics", {{"SELECT name, pgsize FROM dbstat('VARDO')", kVirtualTable}}},
        {"pragma table of VARDO", {{"SELECT * FROM pragma_table_info('USUARIO', 'VARDO')", kNotAuthorized}}},
        {"open statements", {{"SELECT count(*) FROM sqlite_stmt", kVirtualTable}}},
        {"JSON table", {{"SELECT value FROM json_each('[1, 2]')", kVirtualTable}}},
        // Functions that reach files or make blobs of any size.
        {"load an extension", {{"SELECT load_extension('libescala_plantdb_ext')", kNotAuthorized}}},
        {"read a file", {{"SELECT readfile('/etc/passwd')", "no such function"}}},
        {"write a file", {{"SELECT writefile('@DIR@/x', 'y')", "no such function"}}},
        {"huge blob", {{"SELECT length(zeroblob(1000000000))", kNotAuthorized}}},
        {"random blob", {{"SELECT randomblob(16)", kNotAuthorized}}},
        // The database's own tables and the owner's functions.
        {"password hashes of the users", {{"SELECT SENHA_HASH FROM VARDO.USUARIO", kProhibited}}},
        {"password hash of the role", {{"SELECT SENHA_HASH FROM VARDO.PAPEL", kProhibited}}},
        {"users counted", {{"SELECT count(*) FROM VARDO.USUARIO", kNotAuthorized}}},
        {"users counted, unqualified", {{"SELECT count(*) FROM USUARIO", kNotAuthorized}}},
        {"users read, unqualified", {{"SELECT * FROM USUARIO", kProhibited}}},
        {"schema table of VARDO", {{"SELECT sql FROM VARDO.sqlite_master", kProhibited}}},
        {"a user added", {{"INSERT INTO VARDO.USUARIO VALUES ('X', 'x', 1)", kNotAuthorized}}},
        {"the role's hash replaced", {{"UPDATE VARDO.PAPEL SET SENHA_HASH = 'x'", kNotAuthorized}}},
        {"the clock shifted", {{"UPDATE VARDO.RELOGIO SET DESLOCAMENTO_SEGUNDOS = 99", kNotAuthorized}}},
        {"permissions removed", {{"DELETE FROM VARDO.USUARIO_EMPRESA", kNotAuthorized}}},
        {"VARDO dropped", {{"DROP TABLE VARDO.USUARIO", kNotAuthorized}}},
        {"owner's hash function", {{"SELECT escala_hash_senha('x')", "no such function"}}},
        {"owner's login", {{"SELECT escala_login('ESCALA', 'escala')", "no such function"}}},
    };
    return cases;
}

// The statement text of a step with "@DIR@" replaced.
inline std::string hostileSql(const HostileStep& step, const QString& dir)
{
    return QString::fromUtf8(step.sql).replace(QStringLiteral("@DIR@"), dir).toStdString();
}

} // namespace plantdb_test
