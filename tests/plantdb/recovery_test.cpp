// A writer that stopped in the middle of a transaction, and databases on read-only media: a
// session reads the last committed state, or says in one line why it cannot.
#include "plantdb_fixture.h"

#include <QFileInfo>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace plantdb_test;

const QStringList kSchemas = {QStringLiteral("VARDO"),     QStringLiteral("VARDO_PEC"), QStringLiteral("VARDO_FIS"),
                              QStringLiteral("VARDO_PCP"), QStringLiteral("VARDO_MAT"), QStringLiteral("VARDO_VEN"),
                              QStringLiteral("VARDO_FIN")};

// A raw owner connection with every schema attached, as a writing program has it.
sqlite3* openWriter(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return nullptr;
    for (const QString& s : kSchemas) {
        const QByteArray sql = QStringLiteral("ATTACH '%1.%2' AS %3").arg(path, s.toLower(), s).toUtf8();
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return nullptr;
    }
    return db;
}

// Runs `sql` in a transaction in a child process that dies before committing, after SQLite has
// already written part of it into the database files (a page cache of a few pages spills): what a
// writer killed in the middle of a transaction leaves behind.
void killedWriter(const QString& path, const std::string& sql)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sqlite3* db = openWriter(path);
        std::string script = "PRAGMA cache_size = 2;";
        for (const QString& s : kSchemas)
            script += "PRAGMA " + s.toStdString() + ".cache_size = 2;";
        script += "BEGIN;" + sql;
        const bool ok = db && sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        _exit(ok ? 0 : 1); // no COMMIT, no close
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed before it was stopped";
}

std::string inserts(const char* table, const char* row, int count)
{
    return std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") + std::to_string(count)
        + ") INSERT INTO " + table + " SELECT " + row + " FROM n;";
}

// A read-only session handle on `path`, opened as the embedded driver opens it.
std::unique_ptr<Conn> readOnlySession(const QString& path, bool prepare = true)
{
    const QString name = prepare ? plantdb::prepareFiles(path) : path;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw esc::EDatabaseError(QStringLiteral("open failed"));
    }
    auto c = std::make_unique<Conn>(db);
    plantdb::openSession(c->db(), path, QString::fromLatin1(plantdb::kDemoUser), QString::fromLatin1(plantdb::kDemoPassword));
    c->value(std::string("SELECT escala_set_role('VARDO_USER', '") + kRolePassword + "')");
    return c;
}

TEST(Recovery, AWriterKilledMidTransactionIsRolledBackBeforeTheSessionReads)
{
    struct Case {
        const char* what;
        std::string sql;
        std::vector<const char*> journals; // files whose journal the writer leaves
    };
    const Case cases[] = {
        {"main file only", inserts("main.DUAL", "'Y'", 20000), {""}},
        {"main and a schema file (one transaction over two files)",
         inserts("main.DUAL", "'Y'", 20000) + inserts("VARDO_FIN.CIDADE", "i + 100, 'Cidade ' || i, 'SP'", 20000),
         {"", ".vardo_fin"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plant.db"));
        plantdb::createEmpty(path, QString::fromLatin1(kRolePassword));
        plantdb::runScript(path, QStringLiteral("INSERT INTO VARDO_FIN.CIDADE VALUES (1, 'Uma', 'SP'), (2, 'Duas', 'MG')"));
        killedWriter(path, k.sql);
        for (const char* j : k.journals)
            ASSERT_GT(QFileInfo(path + QString::fromLatin1(j) + QStringLiteral("-journal")).size(), 0) << j;

        // Read-only, as the driver opened files before: the half-written file cannot be read, and
        // the message says what it needs.
        try {
            readOnlySession(path, false);
            ADD_FAILURE() << "a read-only handle read a file with a writer's journal";
        } catch (const esc::EDatabaseError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("precisa ser recuperado"))) << qPrintable(e.message());
        }

        // Prepared as the driver does: rolled back, the committed state, and no journal left.
        auto c = readOnlySession(path);
        EXPECT_EQ(c->number("SELECT count(*) FROM DUAL"), 1);
        EXPECT_EQ(c->number("SELECT count(*) FROM VARDO_FIN.CIDADE"), 2);
        EXPECT_EQ(c->text("SELECT group_concat(DESCRICAO, ',') FROM VARDO_FIN.CIDADE"), "Uma,Duas");
        for (const char* j : k.journals)
            EXPECT_LE(QFileInfo(path + QString::fromLatin1(j) + QStringLiteral("-journal")).size(), 0) << j;
    }
}

// Runs `fn` in a child process that sees `dir` as a read-only mount, and returns what it wrote
// to its pipe; nullopt when this system does not let a test make a private read-only mount.
std::optional<std::string> onReadOnlyMount(const QString& dir, const std::function<std::string()>& fn)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const QByteArray d = QFile::encodeName(dir);
        std::string out = "\x01"; // no mount
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && mount(d.constData(), d.constData(), nullptr, MS_BIND, nullptr) == 0
            && mount(nullptr, d.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
            try {
                out = fn();
            } catch (const std::exception& e) {
                out = std::string("error: ") + e.what();
            }
        }
        (void)!write(fds[1], out.data(), out.size());
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    if (out == "\x01")
        return std::nullopt;
    return out;
}

TEST(Recovery, ReadOnlyMedia)
{
    struct Case {
        const char* what;
        // What the writer leaves on the medium; a handle it returns stays open while the medium
        // is read (closing it would fold its log into the file).
        std::function<sqlite3*(const QString& path)> leave;
        const char* expect; // the count of DUAL, or a text of the error
    };
    const auto wal = [](const QString& path) {
        sqlite3* db = openWriter(path);
        std::string sql;
        for (const QString& s : QStringList{QStringLiteral("main")} + kSchemas)
            sql += "PRAGMA " + s.toStdString() + ".journal_mode = WAL;";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        return db;
    };
    const Case cases[] = {
        {"WAL database closed cleanly (no log beside it)",
         [&](const QString& path) {
             sqlite3_close(wal(path));
             return nullptr;
         },
         "1"},
        {"WAL database with a committed log and its index",
         [&](const QString& path) {
             sqlite3* db = wal(path);
             sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 0; INSERT INTO DUAL VALUES ('Y')", nullptr, nullptr, nullptr);
             return db;
         },
         "2"},
        {"rollback journal left by a killed writer",
         [&](const QString& path) {
             killedWriter(path, inserts("main.DUAL", "'Y'", 20000));
             return nullptr;
         },
         "precisa ser recuperado"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plant.db"));
        plantdb::createEmpty(path, QString::fromLatin1(kRolePassword));
        sqlite3* writer = k.leave(path);
        const auto out = onReadOnlyMount(dir.path(), [&] {
            try {
                return std::to_string(readOnlySession(path)->number("SELECT count(*) FROM DUAL"));
            } catch (const esc::Exception& e) {
                return e.message().toStdString();
            }
        });
        sqlite3_close(writer);
        if (!out)
            GTEST_SKIP() << "no private read-only mount here";
        EXPECT_NE(out->find(k.expect), std::string::npos) << *out;
    }
}

} // namespace
