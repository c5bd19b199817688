// Sessions on the embedded plant database: schema files, authentication, privileges.
#include "plantdb/internal.h"
#include "plantdb/password.h"
#include "plantdb/plantdb.h"
#include "platform/common/errors.h"

#include <QFileInfo>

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

static bool isOwnSchema(const char* name)
{
    return name && sqlite3_stricmp(name, "VARDO") == 0;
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

static int applicationId(sqlite3* db, const QString& schema)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QStringLiteral("PRAGMA \"%1\".application_id").arg(schema).toUtf8();
    int id = 0;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        id = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return id;
}

void attachSchemas(sqlite3* db, const QString& mainPath, bool mustExist)
{
    for (const QString& schema : schemaNames()) {
        const QString file = schemaFilePath(mainPath, schema);
        if (mustExist && !QFileInfo(file).isFile())
            throw esc::EDatabaseError(
                QStringLiteral("Arquivo do esquema %1 do banco de dados da planta não encontrado: %2").arg(schema, file));
        sqlite3_stmt* st = nullptr;
        // The schema names are our own constants; the file name travels as a bound value.
        const QByteArray sql = QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema).toUtf8();
        int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            const QByteArray name = file.toUtf8();
            sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE && rc != SQLITE_OK)
            throw esc::EDatabaseError(
                QStringLiteral("Não foi possível abrir o esquema %1 (%2): %3").arg(schema, file, lastError(db)));
        if (mustExist && applicationId(db, schema) != kApplicationId)
            throw esc::EDatabaseError(
                QStringLiteral("O arquivo %1 não é um esquema do banco de dados da planta.").arg(file));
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
    bool ok = false;
    if (sqlite3_step(st) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        const QString hash = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        ok = verifyPassword(password, hash);
        if (ok && storedName)
            *storedName = name;
    }
    sqlite3_finalize(st);
    return ok;
}

void Session::finalizeStatements()
{
    for (auto& [sql, st] : statements)
        sqlite3_finalize(st);
    statements.clear();
}

// Privileges of a user session. The functions' own statements pass (internal > 0). The
// database's own schema VARDO (users, hashes, permissions) is never open to direct statements;
// the plant data schemas open once the role is enabled. ATTACH and DETACH are refused so that a
// session cannot put other files in place of the schemas it authenticated against.
static int authorize(void* data, int action, const char*, const char*, const char* database, const char*)
{
    const Session* s = static_cast<const Session*>(data);
    if (s->internal > 0)
        return SQLITE_OK;
    if (action == SQLITE_ATTACH || action == SQLITE_DETACH)
        return SQLITE_DENY;
    if (action == SQLITE_PRAGMA || action == SQLITE_FUNCTION)
        return SQLITE_OK;
    if (isOwnSchema(database))
        return SQLITE_DENY;
    if (isPlantDataSchema(database) && !s->roleEnabled)
        return SQLITE_DENY;
    return SQLITE_OK;
}

// Cached statements must be gone before the close checks for open statements; SQLite reports
// the close to the trace callback first.
static int onTrace(unsigned mask, void* data, void*, void*)
{
    if (mask == SQLITE_TRACE_CLOSE)
        static_cast<Session*>(data)->finalizeStatements();
    return 0;
}

Session* installSession(sqlite3* db, bool owner, const QString& user)
{
    auto session = std::make_shared<Session>();
    session->db = db;
    session->owner = owner;
    session->user = user;
    session->roleEnabled = owner;
    registerFunctions(db, session);
    // LIKE compares letters exactly, as the plant's database does.
    sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    sqlite3_trace_v2(db, SQLITE_TRACE_CLOSE, onTrace, session.get());
    if (!owner)
        sqlite3_set_authorizer(db, authorize, session.get());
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

void openSession(sqlite3* db, const QString& path, const QString& user, const QString& password)
{
    if (!db)
        throw esc::EDatabaseError(QStringLiteral("Conexão com o banco de dados da planta não aberta."));
    const QFileInfo main(path);
    // A zero-byte file is what a driver leaves behind when it opens a name that did not exist.
    if (!main.isFile() || main.size() == 0)
        throw esc::EDatabaseError(QStringLiteral("Banco de dados da planta não encontrado: %1").arg(path));
    if (applicationId(db, QStringLiteral("main")) != kApplicationId)
        throw esc::EDatabaseError(QStringLiteral("O arquivo %1 não é um banco de dados da planta.").arg(path));
    if (sqlite3_db_filename(db, "VARDO") != nullptr)
        throw esc::EDatabaseError(QStringLiteral("A conexão já tem uma sessão do banco de dados da planta."));
    QString name;
    try {
        attachSchemas(db, path, true);
        if (!checkUser(db, user, password, &name))
            throw esc::EDatabaseError(
                QStringLiteral("Usuário %1: nome de usuário ou senha inválidos; acesso negado.").arg(user.trimmed()));
    } catch (...) {
        detachSchemas(db);
        throw;
    }
    installSession(db, false, name);
}

} // namespace plantdb
