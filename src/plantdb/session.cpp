// Sessions on the embedded plant database: schema files, authentication, privileges.
#include "plantdb/internal.h"
#include "plantdb/password.h"
#include "plantdb/plantdb.h"
#include "platform/common/errors.h"
#include "platform/common/system_reason.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>

namespace plantdb::detail {

const QStringList& schemaNames()
{
    static const QStringList names = {
        QStringLiteral("VARDO"),     QStringLiteral("VARDO_PEC"), QStringLiteral("VARDO_FIS"),
        QStringLiteral("VARDO_PCP"), QStringLiteral("VARDO_MAT"), QStringLiteral("VARDO_VEN"),
        QStringLiteral("VARDO_FIN")};
    return names;
}

bool isPlantDataSchema(const char* name)
{
    if (!name)
        return false;
    for (const QString& s : schemaNames())
        if (s != QLatin1String("VARDO") && sqlite3_stricmp(name, s.toLatin1().constData()) == 0)
            return true;
    return false;
}

QString schemaFilePath(const QString& mainPath, const QString& schema)
{
    return mainPath + QLatin1Char('.') + schema.toLower();
}

QStringList databaseFiles(const QString& mainPath)
{
    QStringList files{mainPath};
    for (const QString& s : schemaNames())
        files << schemaFilePath(mainPath, s);
    return files;
}

QString lastError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

namespace {

// True when the file begins like a SQLite database but ends before the size its header gives
// (or before the header itself ends).
bool looksTruncated(const QString& file, qint64* size, qint64* expected)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *size = f.size();
    const QByteArray header = f.read(100);
    static const QByteArray magic("SQLite format 3\0", 16);
    if (header.isEmpty() || !magic.startsWith(header.left(16)))
        return false;
    if (header.size() < 100) {
        *expected = 100;
        return true;
    }
    const auto byte = [&](int i) { return quint32(quint8(header[i])); };
    const auto be32 = [&](int i) { return byte(i) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3); };
    const quint32 pageSize = (byte(16) << 8 | byte(17)) == 1 ? 65536 : (byte(16) << 8 | byte(17));
    const quint32 pages = be32(28);
    // The page count in the header counts only when the file's last writer kept it current.
    if (pages == 0 || be32(24) != be32(92))
        return false;
    *expected = qint64(pages) * pageSize;
    return *size < *expected;
}

} // namespace

QString truncationError(const QString& file)
{
    qint64 size = 0, expected = 0;
    if (!looksTruncated(file, &size, &expected))
        return {};
    return QStringLiteral("O arquivo %1 do banco de dados da planta está truncado: tem %2 bytes, deveria ter %3.")
        .arg(file).arg(size).arg(expected);
}

QString recoveryNeeded(const QString& file)
{
    return QStringLiteral("O banco de dados da planta precisa ser recuperado: uma gravação no arquivo %1 foi "
                          "interrompida e só um programa que possa gravar nele pode desfazê-la (aqui ele é somente "
                          "leitura).").arg(file);
}

QString fileError(sqlite3* db, int rc, const QString& file)
{
    const QString message = lastError(db);
    switch (sqlite3_extended_errcode(db)) {
    case SQLITE_READONLY_ROLLBACK: // a journal left by a writer, which a read-only handle cannot undo
    case SQLITE_READONLY_RECOVERY: // a WAL log that needs recovering
    case SQLITE_READONLY_CANTINIT:
        return recoveryNeeded(file);
    default:
        break;
    }
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("O arquivo %1 do banco de dados da planta está bloqueado por outro processo; tente de novo quando ele terminar.").arg(file);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT: {
        if (const QString truncated = truncationError(file); !truncated.isEmpty())
            return truncated;
        if ((rc & 0xff) == SQLITE_NOTADB)
            return QStringLiteral("O arquivo %1 não é um banco de dados da planta: está corrompido ou é de outro tipo.").arg(file);
        return QStringLiteral("O arquivo %1 do banco de dados da planta está corrompido: %2").arg(file, message);
    }
    default:
        if (const int err = sqlite3_system_errno(db); err != 0 && ((rc & 0xff) == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_IOERR))
            return QStringLiteral("Não foi possível ler o arquivo %1 do banco de dados da planta: %2 (%3)")
                .arg(file, esc::systemReason(err), message);
        return QStringLiteral("Não foi possível ler o arquivo %1 do banco de dados da planta: %2").arg(file, message);
    }
}

FileId fileId(const QString& file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// A file that exists but cannot be opened for reading, with the system's reason; "" otherwise.
static QString unreadable(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return QStringLiteral("Não foi possível ler o arquivo %1 do banco de dados da planta: %2.")
        .arg(file, esc::systemReason(errno));
}

// The schema's PRAGMA application_id; throws naming the file when it cannot be read.
static int applicationId(sqlite3* db, const QString& schema, const QString& file)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QStringLiteral("PRAGMA \"%1\".application_id").arg(schema).toUtf8();
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    int id = 0;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            id = sqlite3_column_int(st, 0);
    }
    const QString error = rc == SQLITE_ROW ? QString() : fileError(db, rc, file);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW)
        throw esc::EDatabaseError(error);
    return id;
}

namespace {

bool onReadOnlyMedium(const QString& file)
{
    struct statvfs st {};
    return ::statvfs(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &st) == 0 && (st.f_flag & ST_RDONLY);
}

// Whether the file's header says it is in WAL mode (read and write versions 2).
bool isWalFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = f.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayLiteral("SQLite format 3")) && header[18] == 2 && header[19] == 2;
}

qint64 sizeOf(const QString& file)
{
    const QFileInfo info(file);
    return info.exists() ? info.size() : -1;
}

// Rolls back what a writer that stopped in the middle of a transaction left in the journal beside
// `file`, on a plain connection opened for writing (no functions, no statement of a session),
// closed again at once. A journal that is not hot (a writer at work, a committed transaction's
// leftovers) is left to SQLite, which tells the cases apart. On a read-only medium nothing is
// tried: the read-only handle's first read reports the recovery it needs.
void recoverJournal(const QString& file)
{
    if (sizeOf(file + QStringLiteral("-journal")) <= 0 || onReadOnlyMedium(file))
        return;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    const QString error = rc == SQLITE_OK ? QString() : db ? fileError(db, rc, file) : unreadable(file);
    sqlite3_close_v2(db);
    if (!error.isEmpty())
        throw esc::EDatabaseError(error);
}

} // namespace

QString openName(const QString& file)
{
    if (!onReadOnlyMedium(file) || !isWalFile(file))
        return file;
    if (sizeOf(file + QStringLiteral("-wal")) > 0) {
        // SQLite reads a log and its index read-only; a log without its index needs recovering.
        if (QFileInfo::exists(file + QStringLiteral("-shm")))
            return file;
        throw esc::EDatabaseError(recoveryNeeded(file));
    }
    // Nothing beside it and nothing can change it: SQLite needs no shared-memory index, which it
    // could not create here.
    return QStringLiteral("file:%1?immutable=1")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath(), "/")));
}

void attachSchemas(sqlite3* db, const QString& mainPath, bool mustExist)
{
    for (const QString& schema : schemaNames()) {
        const QString file = schemaFilePath(mainPath, schema);
        const QFileInfo info(file);
        if (mustExist && !info.exists())
            throw esc::EDatabaseError(
                QStringLiteral("Arquivo do esquema %1 do banco de dados da planta não encontrado: %2").arg(schema, file));
        if (mustExist && !info.isFile())
            throw esc::EDatabaseError(
                QStringLiteral("O arquivo %1 do esquema %2 do banco de dados da planta não é um arquivo comum.").arg(file, schema));
        if (mustExist && info.size() == 0)
            throw esc::EDatabaseError(
                QStringLiteral("O arquivo %1 do esquema %2 do banco de dados da planta está vazio.").arg(file, schema));
        if (const QString error = mustExist ? unreadable(file) : QString(); !error.isEmpty())
            throw esc::EDatabaseError(error);
        sqlite3_stmt* st = nullptr;
        // The schema names are our own constants; the file name travels as a bound value.
        const QByteArray sql = QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema).toUtf8();
        int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            const QByteArray name = (mustExist ? openName(file) : file).toUtf8();
            sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
        }
        const QString error = rc == SQLITE_DONE || rc == SQLITE_OK ? QString() : fileError(db, rc, file);
        sqlite3_finalize(st);
        if (!error.isEmpty())
            throw esc::EDatabaseError(error);
        if (mustExist && applicationId(db, schema, file) != kApplicationId) {
            const QString truncated = truncationError(file);
            throw esc::EDatabaseError(!truncated.isEmpty() ? truncated
                : QStringLiteral("O arquivo %1 não é um esquema do banco de dados da planta.").arg(file));
        }
    }
}

void detachSchemas(sqlite3* db)
{
    for (const QString& schema : schemaNames()) {
        if (sqlite3_db_filename(db, schema.toLatin1().constData()) == nullptr)
            continue;
        const QByteArray sql = QStringLiteral("DETACH DATABASE %1").arg(schema).toUtf8();
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
}

bool checkUser(sqlite3* db, const QString& user, const QString& password, QString* storedName)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT NOME_USUARIO, SENHA_HASH FROM VARDO.USUARIO "
                           "WHERE NOME_USUARIO = upper(?1) AND ATIVO = 1",
                           -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw esc::EDatabaseError(QStringLiteral("Tabela de usuários inacessível: %1").arg(lastError(db)));
    }
    const QByteArray u = user.trimmed().toUtf8();
    sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    QString name, hash, error;
    if (rc == SQLITE_ROW) {
        name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        hash = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    } else if (rc != SQLITE_DONE) {
        error = fileError(db, rc, QString::fromUtf8(sqlite3_db_filename(db, "VARDO")));
    }
    sqlite3_finalize(st);
    if (!error.isEmpty())
        throw esc::EDatabaseError(error);
    // A file made by an earlier build says so, rather than failing like a wrong password.
    if (rc == SQLITE_ROW && isOldHashFormat(hash))
        throw esc::EDatabaseError(oldHashFormatError(QStringLiteral("do usuário %1").arg(name)));
    // Unknown and inactive users fail like a wrong password.
    const bool ok = rc == SQLITE_ROW && verifyPassword(password, hash);
    if (ok && storedName)
        *storedName = name;
    return ok;
}

void Session::finalizeStatements()
{
    for (auto& [sql, st] : statements)
        sqlite3_finalize(st);
    statements.clear();
}

namespace {

bool nameIn(const char* name, std::initializer_list<const char*> list)
{
    for (const char* n : list)
        if (sqlite3_stricmp(name, n) == 0)
            return true;
    return false;
}

// Functions a session may call: the plant functions and Oracle built-ins of functions.cpp
// ("escala_..." and the routines of the plant's schemas, "vardo..."), and SQLite's own scalar,
// aggregate, window, date, math and JSON functions. Everything else is refused: above all the
// functions that take a pointer or reach files (fts3_tokenizer, load_extension, the full-text and
// r-tree helpers) and those that make blobs of any size.
bool mayCall(const char* name)
{
    if (!name)
        return false;
    if (sqlite3_strnicmp(name, "escala_", 7) == 0 || sqlite3_strnicmp(name, "vardo", 5) == 0)
        return true;
    return nameIn(name, {
        "decode", "nvl", "to_char",
        // scalar
        "abs", "char", "coalesce", "format", "glob", "hex", "ifnull", "iif", "instr", "length", "like",
        "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif", "printf", "quote", "replace",
        "round", "rtrim", "sign", "soundex", "substr", "substring", "trim", "typeof", "unicode",
        "unlikely", "upper",
        // aggregate and window
        "avg", "count", "group_concat", "sum", "total", "row_number", "rank", "dense_rank",
        "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value", "last_value", "nth_value",
        // date and time
        "date", "time", "datetime", "julianday", "unixepoch", "strftime", "current_date",
        "current_time", "current_timestamp",
        // math
        "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh",
        "degrees", "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians",
        "sin", "sinh", "sqrt", "tan", "tanh", "trunc",
        // JSON
        "json", "json_array", "json_array_length", "json_extract", "json_insert", "json_object",
        "json_patch", "json_remove", "json_replace", "json_set", "json_type", "json_valid", "json_quote",
        "json_group_array", "json_group_object", "->", "->>"});
}

// Pragmas a session may run: reading a value (no argument), or describing a table or index by
// name. No pragma that sets anything.
bool mayPragma(const char* name, const char* argument, const char* database)
{
    if (!name || (database && sqlite3_stricmp(database, "VARDO") == 0))
        return false;
    if (nameIn(name, {"table_info", "table_xinfo", "index_list", "index_info", "index_xinfo", "foreign_key_list"}))
        return true;
    return argument == nullptr
        && nameIn(name, {"application_id", "user_version", "schema_version", "data_version", "encoding",
                         "page_size", "page_count", "database_list", "table_list", "collation_list",
                         "compile_options", "query_only"});
}

bool listed(const std::vector<QByteArray>& names, const char* name)
{
    for (const QByteArray& n : names)
        if (sqlite3_stricmp(name, n.constData()) == 0)
            return true;
    return false;
}

bool mayRead(const Session& s, const char* table, const char* database)
{
    if (!table)
        return false;
    if (!database) {
        // A statement that reads no column names the table as written: find it as SQLite does
        // (main, then the schemas in the order they were attached).
        for (const auto& [schema, tables] : s.tables)
            if (listed(tables, table)) {
                database = schema.constData();
                break;
            }
    }
    if (!database) {
        // Not a table of the files when the session began: a common table expression, or the
        // virtual tables SQLite offers under their own names, which stay closed.
        return !(sqlite3_strnicmp(table, "sqlite_", 7) == 0 || sqlite3_strnicmp(table, "pragma_", 7) == 0
                 || nameIn(table, {"json_each", "json_tree", "dbstat"}))
            || nameIn(table, {"sqlite_master", "sqlite_schema"});
    }
    if (isPlantDataSchema(database))
        return s.roleEnabled;
    if (sqlite3_stricmp(database, "main") != 0)
        return false; // VARDO, temp
    // The main file's own tables (DUAL); not the virtual tables SQLite offers under any name
    // (sqlite_dbpage, dbstat, pragma_..., json_each).
    return nameIn(table, {"sqlite_master", "sqlite_schema"}) || (!s.tables.empty() && listed(s.tables.front().second, table));
}

// Privileges of a user session: read the schemas, call the functions, nothing else. The functions'
// own statements pass (internal > 0). VARDO (users, hashes, permissions) is never open to direct
// statements; the plant data schemas open once the role is enabled. Everything that writes, changes
// a schema, attaches or detaches a file, opens a transaction or makes a virtual table is refused.
int authorize(void* data, int action, const char* arg1, const char* arg2, const char* database, const char*)
{
    const Session& s = *static_cast<const Session*>(data);
    if (s.internal > 0)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        return mayRead(s, arg1, database) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return mayCall(arg2) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
        return mayPragma(arg1, arg2, database) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

// The session of each open handle, so that a second connection can copy it.
struct Registry {
    std::mutex mutex;
    std::unordered_map<sqlite3*, std::weak_ptr<Session>> sessions;
};

// Never destroyed: connections may still close while the program's statics are torn down.
Registry& registry()
{
    static Registry* const r = new Registry;
    return *r;
}

// Cached statements must be gone before the close checks for open statements; SQLite reports
// the close to the trace callback first.
int onTrace(unsigned mask, void* data, void*, void*)
{
    if (mask == SQLITE_TRACE_CLOSE) {
        auto* s = static_cast<Session*>(data);
        s->finalizeStatements();
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        r.sessions.erase(s->db);
    }
    return 0;
}

// Sets a connection option and checks that it took.
bool configure(sqlite3* db, int option, int value)
{
    int now = -1;
    return sqlite3_db_config(db, option, value, &now) == SQLITE_OK && now == value;
}

// The tables and views (not virtual tables) of one schema, for the session's read rule.
std::vector<QByteArray> tablesOf(sqlite3* db, const QString& schema, const QString& file)
{
    sqlite3_stmt* st = nullptr;
    // The schema names are our own constants.
    const QByteArray sql = QStringLiteral("SELECT name FROM \"%1\".sqlite_schema WHERE type IN ('table', 'view') "
                                          "AND sql NOT LIKE 'CREATE VIRTUAL%'").arg(schema).toUtf8();
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    std::vector<QByteArray> names;
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    const QString error = rc == SQLITE_DONE ? QString() : fileError(db, rc, file);
    sqlite3_finalize(st);
    if (!error.isEmpty())
        throw esc::EDatabaseError(error);
    return names;
}

// Locks a user session down: no writes at all (query_only), defensive mode (no writable schema,
// no raw page writes), no full-text tokenizer pointers, no extension loading, functions in the
// schema only when harmless, and no room for further attachments (VACUUM needs one too).
void restrict(sqlite3* db)
{
    const bool ok = configure(db, SQLITE_DBCONFIG_DEFENSIVE, 1)
        && configure(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0)
        && configure(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0)
        && configure(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0)
        && sqlite3_exec(db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, int(schemaNames().size()));
    if (!ok || sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, -1) != int(schemaNames().size()))
        throw esc::EDatabaseError(QStringLiteral("Não foi possível restringir a sessão do banco de dados da planta: %1")
                                      .arg(lastError(db)));
}

} // namespace

Session* installSession(sqlite3* db, bool owner, const QString& user, SchemaTables tables)
{
    if (!owner)
        restrict(db);
    auto session = std::make_shared<Session>();
    session->db = db;
    session->owner = owner;
    session->user = user;
    session->roleEnabled = owner;
    session->tables = std::move(tables);
    registerFunctions(db, session);
    // LIKE compares letters exactly, as the plant's database does.
    sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    // The sorts and materialized subqueries of a report's statement stay in memory instead of
    // going through temporary files (a day's rows are a few megabytes).
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    sqlite3_trace_v2(db, SQLITE_TRACE_CLOSE, onTrace, session.get());
    if (!owner)
        sqlite3_set_authorizer(db, authorize, session.get());
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        r.sessions[db] = session;
    }
    return session.get(); // the functions' user data keep it alive until the connection closes
}

void execScript(sqlite3* db, const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    const char* next = text.constData();
    const char* end = next + text.size();
    while (next < end) {
        sqlite3_stmt* st = nullptr;
        const char* start = next;
        // -1: the text is zero-terminated; with a length SQLite copies the rest of it per statement.
        int rc = sqlite3_prepare_v2(db, start, -1, &st, &next);
        if (rc == SQLITE_OK && st) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        const QString error = rc == SQLITE_OK ? QString() : lastError(db);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK) {
            QString where = QString::fromUtf8(start, int(next - start)).simplified();
            if (where.size() > 120)
                where = where.left(117) + QStringLiteral("...");
            throw esc::EDatabaseError(QStringLiteral("%1 (comando: %2)").arg(error, where));
        }
        if (!st && next == start)
            break; // only blanks or comments were left
    }
}

} // namespace plantdb::detail

namespace plantdb {

using namespace detail;

namespace {

// What every new session needs of its handle and main file.
void checkMainFile(sqlite3* db, const QString& path)
{
    if (!db)
        throw esc::EDatabaseError(QStringLiteral("Conexão com o banco de dados da planta não aberta."));
    const QFileInfo main(path);
    if (!main.isFile())
        throw esc::EDatabaseError(QStringLiteral("Banco de dados da planta não encontrado: %1").arg(path));
    // A zero-byte file is what a driver leaves behind when it opens a name that did not exist.
    if (main.size() == 0)
        throw esc::EDatabaseError(QStringLiteral("O arquivo %1 do banco de dados da planta está vazio.").arg(path));
    if (applicationId(db, QStringLiteral("main"), path) != kApplicationId) {
        const QString truncated = truncationError(path);
        throw esc::EDatabaseError(!truncated.isEmpty() ? truncated
            : QStringLiteral("O arquivo %1 não é um banco de dados da planta.").arg(path));
    }
    if (sqlite3_db_filename(db, "VARDO") != nullptr)
        throw esc::EDatabaseError(QStringLiteral("A conexão já tem uma sessão do banco de dados da planta."));
}

// The state a second connection copies: everything installSession and the session's own
// statements (role, company, date format) set.
struct SavedSession {
    bool owner = false;
    QString user;
    bool roleEnabled = false;
    bool companySet = false;
    bool companyIsInteger = true;
    sqlite3_int64 companyInteger = 0;
    double companyReal = 0;
    QString nlsDateFormat;
    SchemaTables tables;
    std::vector<FileId> files;
};

// The identities of the database's files, read after the handle has read each of them.
std::vector<FileId> fileIds(const QString& path)
{
    std::vector<FileId> ids;
    for (const QString& file : databaseFiles(path))
        ids.push_back(fileId(file));
    return ids;
}

std::shared_ptr<Session> sessionOf(sqlite3* db)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto it = r.sessions.find(db);
    return it == r.sessions.end() ? nullptr : it->second.lock();
}

} // namespace

void openSession(sqlite3* db, const QString& path, const QString& user, const QString& password)
{
    checkMainFile(db, path);
    QString name;
    SchemaTables tables;
    try {
        // The main file's schema is read before the others are attached, so that a fault in it
        // is not blamed on a schema file.
        tables.emplace_back("main", tablesOf(db, QStringLiteral("main"), path));
        attachSchemas(db, path, true);
        for (const QString& schema : schemaNames())
            tables.emplace_back(schema.toLatin1(), tablesOf(db, schema, schemaFilePath(path, schema)));
        if (!checkUser(db, user, password, &name))
            throw esc::EDatabaseError(
                QStringLiteral("Usuário %1: nome de usuário ou senha inválidos; acesso negado.").arg(user.trimmed()));
    } catch (...) {
        detachSchemas(db);
        throw;
    }
    Session* s = installSession(db, false, name, std::move(tables));
    s->files = fileIds(path);
}

std::shared_ptr<const void> saveSession(sqlite3* db)
{
    const std::shared_ptr<Session> s = sessionOf(db);
    if (!s)
        return nullptr;
    auto saved = std::make_shared<SavedSession>();
    saved->owner = s->owner;
    saved->user = s->user;
    saved->roleEnabled = s->roleEnabled;
    saved->companySet = s->companySet;
    saved->companyIsInteger = s->companyIsInteger;
    saved->companyInteger = s->companyInteger;
    saved->companyReal = s->companyReal;
    saved->nlsDateFormat = s->nlsDateFormat;
    saved->tables = s->tables;
    saved->files = s->files;
    return saved;
}

void resumeSession(sqlite3* db, const QString& path, const void* state)
{
    if (!state)
        throw esc::EDatabaseError(QStringLiteral("Não há sessão do banco de dados da planta para continuar."));
    const auto& saved = *static_cast<const SavedSession*>(state);
    checkMainFile(db, path);
    Session* s = nullptr;
    try {
        attachSchemas(db, path, true);
        // The files this handle has just read must be the session's own: a relative name read
        // from another working folder, or a file put in place of one, is another database, which
        // the session's user may have no right to read.
        if (saved.files.empty() || fileIds(path) != saved.files)
            throw esc::EDatabaseError(QStringLiteral("O banco de dados %1 não é mais o mesmo arquivo que a sessão abriu; "
                                                     "a segunda conexão foi recusada.").arg(path));
        s = installSession(db, saved.owner, saved.user, saved.tables);
        s->files = saved.files;
    } catch (...) {
        detachSchemas(db);
        throw;
    }
    s->roleEnabled = saved.roleEnabled;
    s->companySet = saved.companySet;
    s->companyIsInteger = saved.companyIsInteger;
    s->companyInteger = saved.companyInteger;
    s->companyReal = saved.companyReal;
    s->nlsDateFormat = saved.nlsDateFormat;
}

QString prepareFiles(const QString& path)
{
    bool uri = false;
    for (const QString& file : databaseFiles(path)) {
        if (!QFileInfo(file).isFile())
            continue; // the session's own checks name what is missing
        recoverJournal(file);
        uri = uri || openName(file) != file;
    }
    // The schema files are attached by the names openName gives; a URI among them needs the main
    // handle opened with URI names.
    if (!uri)
        return path;
    const QString main = openName(path);
    return main != path ? main
                        : QStringLiteral("file:%1").arg(QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/")));
}

void beginRead(sqlite3* db)
{
    const std::shared_ptr<Session> s = sessionOf(db);
    if (!s)
        throw esc::EDatabaseError(QStringLiteral("Conexão sem sessão do banco de dados da planta."));
    // The session's own statements: the privilege rules, which refuse transactions to a
    // user's statements, do not apply.
    ++s->internal;
    QString error;
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = lastError(db);
    } else {
        // A deferred transaction takes each file when a statement first reads it: every file
        // is read now, so that a file the first statement does not read cannot start later.
        for (const QString& schema : QStringList{QStringLiteral("main")} + schemaNames()) {
            const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\".sqlite_schema").arg(schema).toUtf8();
            if (const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr); rc != SQLITE_OK) {
                const char* file = sqlite3_db_filename(db, schema.toLatin1().constData());
                error = fileError(db, rc, QString::fromUtf8(file ? file : ""));
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                break;
            }
        }
    }
    --s->internal;
    if (!error.isEmpty())
        throw esc::EDatabaseError(error);
}

void endRead(sqlite3* db)
{
    const std::shared_ptr<Session> s = sessionOf(db);
    if (!s || sqlite3_get_autocommit(db))
        return;
    ++s->internal;
    // Nothing was written: ending the transaction only lets the files go.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    --s->internal;
}

} // namespace plantdb
