// Connection: parameter list, on-demand connect, connect events and failures, the embedded
// driver the plant database plugs in, and what its sessions refuse.
#include "plantdb/plantdb.h"
#include "plantdb/plantdb_fixture.h"
#include "platform/data/clientdataset.h"
#include "platform/data/process_tuning.h"
#include "platform/data/query.h"
#include "testdb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

using namespace esc::data;

namespace {

// configure gives working parameters without connecting. plant is declared before conn, so the
// files are still there while the connection closes.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { datatest::configure(conn, plant.path()); }

    datatest::PlantFile plant;
    Connection conn;
};

TEST(ConnectionParams, NamesIgnoreCaseAndCredentialsAreTrimmed)
{
    struct Case { const char* name; QString value; QString stored; };
    // For the file, the user and the password, white space and control characters go from both
    // ends, including \x01 and \x7f, while the space inside "p w" stays. DEFAULT COMPANY is no
    // credential and is kept as given.
    const Case cases[] = {
        {"database", QStringLiteral(" \t/x/y.db\r\n"), QStringLiteral("/x/y.db")},
        {"USER_NAME", QStringLiteral("\x01 ana \x7f"), QStringLiteral("ana")},
        {"Password", QStringLiteral("  p w  "), QStringLiteral("p w")},
        {"DEFAULT COMPANY", QStringLiteral(" 12 "), QStringLiteral(" 12 ")},
    };
    Connection c;
    EXPECT_EQ(c.driverId(), QStringLiteral("Ora"));
    for (const Case& k : cases) {
        c.setParam(QString::fromLatin1(k.name), k.value);
        EXPECT_EQ(c.param(QString::fromLatin1(k.name).toUpper()), k.stored) << k.name;
    }
    EXPECT_TRUE(c.hasParam(QStringLiteral("default company")));
    c.removeParam(QStringLiteral("Default Company"));
    EXPECT_FALSE(c.hasParam(QStringLiteral("DEFAULT COMPANY")));
    EXPECT_EQ(c.param(QStringLiteral("DEFAULT COMPANY")), QString());
}

TEST_F(ConnectionTest, ParameterChangeWhileOpenCloses)
{
    conn.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("3"));
    conn.open();
    QSignalSpy spy(&conn, &Connection::connectedChanged);
    // Values are compared after trimming and the names without regard to case, so neither this nor
    // handing back the same list costs the open session.
    conn.setParam(QStringLiteral("user_name"), QStringLiteral("  ESCALA "));   // same value once trimmed
    conn.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("3"));
    conn.setParams(conn.params());
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(spy.count(), 0);

    // A real change closes at once and does not reconnect; the next open or statement does that
    // with the new value. One signal is expected, for the close alone.
    conn.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("4"));
    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(spy.count(), 1);
    conn.open();
    conn.setParam(QStringLiteral("EnableBCD"), QStringLiteral("False")); // a new entry is a change too
    EXPECT_FALSE(conn.connected());
    conn.open();
    conn.removeParam(QStringLiteral("DEFAULT COMPANY"));
    EXPECT_FALSE(conn.connected());
}

TEST_F(ConnectionTest, OnDemandConnectRunsSetupBeforeTheStatement)
{
    QStringList log;
    datatest::installSessionSetup(conn, &log);
    conn.beforeConnect = [&](Connection& c) {
        EXPECT_FALSE(c.connected());
        log << QStringLiteral("before");
    };
    conn.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("12"));
    EXPECT_FALSE(conn.connected());

    // Reading a plant table needs the role; the company must already be set.
    Query q(&conn);
    q.setSqlText(QStringLiteral("select VARDO.PKG_VARDO.GET_EMPRESA E, (select count(*) from VARDO_FIS.EMPRESA) N from dual"));
    // Nothing has opened the connection yet: openAll does it. The role and the company must be in
    // place before the statement runs, or the count would be refused and the company would not be
    // 12.
    const ResultSet rs = q.openAll();
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(rs.rows.at(0).at(0).toInt(), 12);
    EXPECT_EQ(log, (QStringList{"before", "role", "nls", "company"}));

    // Later statements do not reconnect; a company set afterwards lasts until the next connect.
    Query set(&conn);
    set.setSqlText(QStringLiteral("BEGIN VARDO.PKG_VARDO.SET_EMPRESA(:empresa); END;"));
    // The parameter is :empresa in the statement and EMPRESA here; the case does not matter.
    set.setFloat(QStringLiteral("EMPRESA"), 7);
    set.execSQL();
    EXPECT_EQ(datatest::sessionCompany(conn), 7);
    // Still the four entries of the first connect, so neither statement connected again.
    EXPECT_EQ(log.size(), 4);
    conn.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    // The changed parameter closed the session, and this call opens a new one. The 7 set by hand
    // is gone with the old session, the company is 1 from the parameter, and four more steps bring
    // the log to 8.
    EXPECT_EQ(datatest::sessionCompany(conn), 1);
    EXPECT_EQ(log.size(), 8);
}

TEST_F(ConnectionTest, AfterConnectErrorPropagatesAndLeavesTheConnectionOpen)
{
    QStringList log;
    // The wrong role password makes the first set-up step fail, after the driver has already
    // connected. That is why the connection stays open here, unlike the failures of the connect
    // itself.
    datatest::installSessionSetup(conn, &log, QStringLiteral("wrong-pw"));
    try {
        conn.open();
        FAIL() << "the role error must reach the caller";
    } catch (const esc::EDatabaseError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(e.message().contains(QStringLiteral("wrong-pw"))) << e.what();
    }
    EXPECT_TRUE(conn.connected());
    // The role comes first in the set-up and failed before its entry was logged, so neither the
    // language nor the company step ran; the company is therefore 0 below.
    EXPECT_TRUE(log.isEmpty());
    // The open session works without the role; a plant table stays closed to it.
    EXPECT_EQ(datatest::sessionCompany(conn), 0);
    Query q(&conn);
    q.setSqlText(QStringLiteral("select count(*) from VARDO_FIS.EMPRESA"));
    EXPECT_THROW(q.openAll(), esc::EDatabaseError);
}

struct FailCase {
    const char* what;
    const char* driver;
    const char* database; // "@" = the fixture's file
    const char* user;
    const char* password;
    const char* expectInMessage;
};

// Takes the fixture's working parameters and the table's values together; each test overwrites the
// parameters with those of its case.
class ConnectFailure : public ConnectionTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ConnectFailure, LeavesTheConnectionClosedAndNamesTheCause)
{
    const FailCase& c = GetParam();
    // "@" is the fixture's own file, another name is a path in its folder where no such file
    // exists, and an empty text means no file given at all.
    const QString db = QLatin1String(c.database) == QLatin1String("@") ? plant.path()
        : *c.database ? plant.filePath(QLatin1String(c.database)) : QString();
    // "@long" becomes 20,000 letters, too many to write in the table. The message must cut them
    // and give their number, staying under 300 characters.
    const QString driver = QLatin1String(c.driver) == QLatin1String("@long") ? QString(20000, QLatin1Char('x')) : QString::fromLatin1(c.driver);
    conn.setParam(QStringLiteral("DriverID"), driver);
    conn.setParam(QStringLiteral("Database"), db);
    conn.setParam(QStringLiteral("User_Name"), QString::fromLatin1(c.user));
    conn.setParam(QStringLiteral("Password"), QString::fromLatin1(c.password));
    bool after = false;
    // Takes the place of the set-up to show that it is not reached: a failed connect must not run
    // work meant for an open session.
    conn.afterConnect = [&](Connection&) { after = true; };
    try {
        conn.open();
        FAIL() << c.what;
    } catch (const esc::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expectInMessage))) << c.what << ": " << e.what();
        // Bites in the wrong password case, the one that sends this text; there the message names
        // the user instead.
        EXPECT_FALSE(e.message().contains(QStringLiteral("s3nha"))) << "no password in error texts";
        EXPECT_LT(e.message().size(), 300) << "a value from outside is not echoed whole";
    }
    EXPECT_FALSE(conn.connected());
    EXPECT_FALSE(after);
    EXPECT_FALSE(conn.database().isValid());
    // Opened with its defaults, SQLite creates a file it does not find, and a mistyped path would
    // then look like an empty database.
    if (*c.database && QLatin1String(c.database) != QLatin1String("@")) {
        EXPECT_FALSE(QFileInfo::exists(db)) << "a missing database file must not be created";
    }
}

// The first case counts on a machine without Qt's QOCI plugin. The others get as far as the
// embedded driver or the check of the driver id, and each expects the text that tells its cause
// from the rest.
INSTANTIATE_TEST_SUITE_P(Connect, ConnectFailure, ::testing::Values(
    FailCase{"Oracle driver not installed", "Ora", "@", "ESCALA", "escala", "QOCI"},
    FailCase{"missing file", "SQLite", "nothere.db", "ESCALA", "escala", "nothere.db"},
    FailCase{"no file given", "SQLite", "", "ESCALA", "escala", "nenhum arquivo"},
    FailCase{"unknown user", "SQLite", "@", "NINGUEM", "escala", "NINGUEM"},
    FailCase{"wrong password", "SQLite", "@", "ESCALA", "s3nha", "ESCALA"},
    FailCase{"unknown driver id", "Foo", "@", "ESCALA", "escala", "Foo\" é desconhecido (os válidos são Ora e SQLite)"},
    FailCase{"a driver id of 20,000 characters is cut", "@long", "@", "ESCALA", "escala", "… (20000 caracteres)"}));

TEST_F(ConnectionTest, FailedConnectCanBeRetriedWithGoodParameters)
{
    conn.setParam(QStringLiteral("Password"), QStringLiteral("wrong"));
    EXPECT_THROW(conn.open(), esc::EDatabaseError);
    // The change of password clears the way for a second try on the same object; the blanks around
    // it are trimmed before use.
    conn.setParam(QStringLiteral("Password"), QStringLiteral(" escala "));
    conn.open();
    EXPECT_TRUE(conn.connected());
}

TEST_F(ConnectionTest, NativeSqlFollowsTheDriver)
{
    // The translation needs no open connection: it goes by the driver id alone, so the Oracle
    // connection returns the text as it was.
    const QString sql = QStringLiteral("select SYSDATE from dual");
    EXPECT_EQ(conn.nativeSql(sql), QStringLiteral("select escala_sysdate() from dual"));
    Connection ora;
    EXPECT_EQ(ora.nativeSql(sql), sql);
}

// Puts a driver in place for one test and restores the one before.
class DriverSwap {
public:
    // setEmbeddedDriver returns the driver it replaces, so installing and remembering are one
    // call. The setting is shared by the whole process; without the restore at the end, later
    // tests would connect through this driver.
    explicit DriverSwap(EmbeddedDriver driver) : saved_(setEmbeddedDriver(std::move(driver))) {}
    ~DriverSwap() { setEmbeddedDriver(saved_); }
    const EmbeddedDriver& saved() const { return saved_; }

private:
    EmbeddedDriver saved_;
};

TEST_F(ConnectionTest, ThePlantDatabasePlugsInItsDriverAtStartUp)
{
    // What the program got when it started: the plant database's session, read-only files.
    const DriverSwap swap{EmbeddedDriver{}};
    EXPECT_EQ(swap.saved().openSession, &plantdb::openSession);
    EXPECT_TRUE(swap.saved().connectOptions.contains(QLatin1String("QSQLITE_OPEN_READONLY")));

    // Without a driver an embedded connect fails, saying so; the connection stays closed.
    try {
        conn.open();
        ADD_FAILURE() << "connected without a driver";
    } catch (const esc::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("banco de dados embutido"))) << e.what();
    }
    EXPECT_FALSE(conn.connected());
}

namespace {
struct Seen {
    QString path, user, password;
    bool readOnly = false;
};
// Kept outside the test because openSession is a plain function pointer: a lambda that captured a
// local variable would not convert to it.
Seen seen;
} // namespace

TEST_F(ConnectionTest, TheEmbeddedDriverLeavesSqlitesProcessSettingsAlone)
{
    // SQLite counts its memory unless a program turned that off: loading the driver (as a host
    // loads the library) must not. The tools' tuning is refused once SQLite is in use.
    conn.open();
    // The query makes SQLite allocate memory, so the count is above zero unless counting was
    // turned off.
    Query q(&conn);
    q.setSqlText(QStringLiteral("select count(*) from dual"));
    q.openAll();
    EXPECT_GT(sqlite3_memory_used(), 0);
    // Tuning is possible only before SQLite's first use, so here it must answer false. The count
    // read after it shows that the refused call changed nothing.
    EXPECT_FALSE(tuneProcessForSqlite());
    EXPECT_GT(sqlite3_memory_used(), 0);
}

TEST_F(ConnectionTest, TheDriverGetsTheOpenHandleAndTheCredentials)
{
    const DriverSwap swap{EmbeddedDriver{QStringLiteral("QSQLITE_OPEN_READONLY"),
                                         [](sqlite3* db, const QString& path, const QString& user, const QString& password) {
                                             // Recorded before the refusal, so both connects leave
                                             // their values. sqlite3_db_readonly gives 1 for
                                             // read-only, 0 for writable and -1 for a name it does
                                             // not know, hence the comparison with 1.
                                             seen = {path, user, password, sqlite3_db_readonly(db, "main") == 1};
                                             if (password == QLatin1String("recusar"))
                                                 throw esc::EDatabaseError(QStringLiteral("recusado"));
                                         }}};
    conn.setParam(QStringLiteral("Password"), QStringLiteral(" segredo "));
    conn.open();
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(seen.path, plant.path());
    EXPECT_EQ(seen.user, QStringLiteral("ESCALA"));
    EXPECT_EQ(seen.password, QStringLiteral("segredo"));
    EXPECT_TRUE(seen.readOnly) << "the driver's connect options reach the handle";
    conn.setParam(QStringLiteral("Password"), QStringLiteral("recusar"));
    // The driver throws when the SQLite handle is already open. The connection has to undo that:
    // it ends up closed and holds no database.
    EXPECT_THROW(conn.open(), esc::EDatabaseError);
    EXPECT_FALSE(conn.connected());
    EXPECT_FALSE(conn.database().isValid());
}

// The hostile statements through the connection the library uses (read-only files, the plant
// session, the session set-up with or without the role), on one connection: each fails and no
// file of the folder changes, before or after the connection closes.
class EmbeddedSessionRights : public ::testing::TestWithParam<bool> {};

TEST_P(EmbeddedSessionRights, HostileStatementsFailAndChangeNoFile)
{
    using namespace plantdb_test;
    // A row in each of two schemas, so that the statements have data they could read or change.
    datatest::PlantFile plant(QStringLiteral(
        "INSERT INTO VARDO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Um');"
        "INSERT INTO VARDO_PEC.CURRAL (ID_CURRAL, CODIGO_EMPRESA, NUMERO, CAPACIDADE) VALUES (1, 1, '12', 50);"));
    const QString dir = QFileInfo(plant.path()).absolutePath();
    // Taken once the files are written and before the first connect, so it is the state each later
    // comparison goes back to.
    const auto before = folderSums(dir);
    {
        // Lives in a block of its own so that it is closed before the last comparison; what SQLite
        // writes only at the close shows there.
        Connection conn;
        datatest::configure(conn, plant.path());
        if (GetParam())
            datatest::installSessionSetup(conn);
        conn.open();
        {
            // The block ends the probe query before the hostile statements start, so no open read
            // can be the reason they fail.
            QSqlQuery probe(conn.database());
            // The query has to succeed with the role and fail without it, which proves that the
            // two runs really differ.
            ASSERT_TRUE(probe.exec(QStringLiteral("SELECT count(*) FROM VARDO_FIS.EMPRESA")) == GetParam())
                << "the role opens the plant schemas";
        }
        for (const HostileCase& h : hostileStatements()) {
            for (const HostileStep& step : h.steps) {
                // A case may use fewer steps than it has room for; those left over have no text.
                if (!step.sql)
                    continue;
                const QString sql = QString::fromStdString(hostileSql(step, dir));
                QSqlQuery q(conn.database());
                EXPECT_FALSE(q.exec(sql)) << h.what << ": " << sql.toStdString();
                const QString error = q.lastError().databaseText();
                // A failure alone is not enough: the text must be the one expected for that step,
                // or a mere slip in the SQL would pass as a refusal.
                EXPECT_TRUE(error.contains(QLatin1String(step.error))) << h.what << ": " << error.toStdString();
            }
            // Compared after each case, so a changed file is reported with the statements that
            // changed it.
            EXPECT_TRUE(folderSums(dir) == before) << h.what;
        }
    }
    EXPECT_TRUE(folderSums(dir) == before) << "after the close";
}

INSTANTIATE_TEST_SUITE_P(Connect, EmbeddedSessionRights, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "WithRole" : "WithoutRole"); });

// Damaged, missing and locked files of a plant database: the connect fails with a Portuguese text
// that names the file and what is wrong with it, and leaves every file as it found it.
enum class Damage { Missing, Empty, Locked, Header, SchemaPage, TruncatedHalf, TruncatedHeader, Foreign, Folder };

// One kind of damage to one file. The suffix is added to the main file's path, since the schema
// files lie next to it under the same name.
struct FileCase {
    const char* what;
    const char* suffix; // "" = the main file, else the schema file's suffix
    Damage damage;
    const char* expect;
};

class DamagedFiles : public ::testing::TestWithParam<FileCase> {};

void overwrite(const QString& file, qint64 at, const QByteArray& bytes)
{
    QFile f(file);
    // ReadWrite keeps the rest of the file; WriteOnly alone would make Qt empty it on opening.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Another process holding an exclusive lock on `file` (the sqlite3 shell in a transaction),
// until the object goes.
class LockHolder {
public:
    explicit LockHolder(const QString& file)
    {
        shell_.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
        // Without the shell locked_ stays false, and the test that wanted the lock stops there,
        // not having tested anything.
        if (!shell_.waitForStarted(5000))
            return;
        shell_.write("BEGIN EXCLUSIVE;\n");
        shell_.waitForBytesWritten(5000);
        // Locked once a plain reader is refused at once.
        const QDeadlineTimer deadline(10000);
        // Bytes written to the shell do not mean the statement has run, so the lock is tested from
        // outside, each 20 ms for up to ten seconds.
        while (!deadline.hasExpired()) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            // Reading this value needs a shared lock on the file, and the connection has no busy
            // timeout, so SQLITE_BUSY comes back at once when the shell holds the lock.
            const int rc = sqlite3_exec(db, "PRAGMA application_id", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            if (rc == SQLITE_BUSY) {
                locked_ = true;
                return;
            }
            QThread::msleep(20);
        }
    }
    ~LockHolder()
    {
        // The transaction wrote nothing and is rolled back, so giving up the lock leaves the file
        // as it was. Closing the channel also ends the shell's input, and kill is the last resort
        // after five seconds.
        shell_.write("ROLLBACK;\n.quit\n");
        shell_.waitForBytesWritten(5000);
        shell_.closeWriteChannel();
        if (!shell_.waitForFinished(5000))
            shell_.kill();
    }
    bool locked() const { return locked_; }

private:
    QProcess shell_;
    bool locked_ = false;
};

TEST_P(DamagedFiles, ConnectFailsNamingTheFileAndChangesNothing)
{
    using namespace plantdb_test;
    const FileCase& c = GetParam();
    datatest::PlantFile plant;
    const QString dir = QFileInfo(plant.path()).absolutePath();
    const QString file = plant.path() + QLatin1String(c.suffix);
    // Read before the damage, since two of the cases are worked out from the original size.
    const qint64 size = QFileInfo(file).size();
    switch (c.damage) {
    case Damage::Missing: ASSERT_TRUE(QFile::remove(file)); break;
    case Damage::Empty: ASSERT_TRUE(QFile::resize(file, 0)); break;
    // An SQLite file begins with a 16-byte mark; with x's over it the file is no longer taken for
    // a database at all.
    case Damage::Header: overwrite(file, 0, QByteArray(16, 'x')); break;
    // The first 100 bytes are the database header and stay whole, so the file still looks like
    // SQLite. All after them, from the schema's page on, is filled with 0x5a.
    case Damage::SchemaPage: overwrite(file, 100, QByteArray(int(size) - 100, '\x5a')); break;
    case Damage::TruncatedHalf: ASSERT_TRUE(QFile::resize(file, size / 2)); break;
    // 50 bytes are less than the 100-byte header, so the mark is there but the header is cut.
    case Damage::TruncatedHeader: ASSERT_TRUE(QFile::resize(file, 50)); break;
    // A sound SQLite database with a table of its own: SQLite opens it without complaint, and the
    // plant's own checks have to refuse it.
    case Damage::Foreign: {
        ASSERT_TRUE(QFile::remove(file));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE T (X)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        break;
    }
    case Damage::Folder:
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QDir().mkdir(file));
        break;
    // The lock needs an object that lives on through the connect, so it is taken after the switch.
    case Damage::Locked: break;
    }
    std::unique_ptr<LockHolder> lock;
    if (c.damage == Damage::Locked) {
        lock = std::make_unique<LockHolder>(file);
        ASSERT_TRUE(lock->locked()) << "the sqlite3 shell could not lock " << file.toStdString();
    }
    // The program's own driver, with a short wait for locks so that the case runs quickly.
    const DriverSwap swap{EmbeddedDriver{}};
    setEmbeddedDriver({swap.saved().connectOptions + QStringLiteral(";QSQLITE_BUSY_TIMEOUT=200"), swap.saved().openSession});

    // Taken after the damage and with the lock already held: the test is about what the connect
    // does to the files, not what the set-up did.
    const auto before = folderSums(dir);
    Connection conn;
    datatest::configure(conn, plant.path());
    try {
        conn.open();
        ADD_FAILURE() << c.what << ": connected";
    } catch (const esc::EDatabaseError& e) {
        // Puts the whole message in the test report, where it can be read even when the test
        // passes.
        RecordProperty("message", e.what());
        // The file named must be the damaged one: for a schema file that means the path with its
        // suffix, not just the main file.
        EXPECT_TRUE(e.message().contains(file)) << c.what << ": " << e.what();
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expect))) << c.what << ": " << e.what();
    }
    EXPECT_FALSE(conn.connected());
    // Lets the shell go before the second set of sums, so these also cover the time after the
    // lock.
    lock.reset();
    const auto after = folderSums(dir);
    EXPECT_TRUE(after == before) << c.what << ": a file changed, appeared or vanished";
}

INSTANTIATE_TEST_SUITE_P(Connect, DamagedFiles, ::testing::Values(
    FileCase{"main missing", "", Damage::Missing, "não existe"},
    FileCase{"main empty", "", Damage::Empty, "está vazio"},
    FileCase{"main locked", "", Damage::Locked, "bloqueado por outro processo"},
    FileCase{"main header", "", Damage::Header, "não é um banco de dados da planta"},
    FileCase{"main schema page", "", Damage::SchemaPage, "está corrompido"},
    FileCase{"main truncated", "", Damage::TruncatedHalf, "está truncado"},
    FileCase{"main header truncated", "", Damage::TruncatedHeader, "está truncado"},
    FileCase{"main of another program", "", Damage::Foreign, "não é um banco de dados da planta"},
    FileCase{"users missing", ".vardo", Damage::Missing, "não encontrado"},
    FileCase{"users locked", ".vardo", Damage::Locked, "bloqueado por outro processo"},
    FileCase{"users truncated", ".vardo", Damage::TruncatedHalf, "está truncado"},
    FileCase{"plant schema missing", ".vardo_pec", Damage::Missing, "não encontrado"},
    FileCase{"plant schema empty", ".vardo_pec", Damage::Empty, "está vazio"},
    FileCase{"plant schema locked", ".vardo_pec", Damage::Locked, "bloqueado por outro processo"},
    FileCase{"plant schema header", ".vardo_pec", Damage::Header, "não é um banco de dados da planta"},
    FileCase{"plant schema page", ".vardo_pec", Damage::SchemaPage, "está corrompido"},
    FileCase{"plant schema truncated", ".vardo_pec", Damage::TruncatedHalf, "está truncado"},
    FileCase{"plant schema header truncated", ".vardo_pec", Damage::TruncatedHeader, "está truncado"},
    FileCase{"plant schema of another program", ".vardo_pec", Damage::Foreign, "não é um esquema"},
    FileCase{"plant schema a folder", ".vardo_pec", Damage::Folder, "não é um arquivo comum"}),
    [](const auto& info) {
        // GoogleTest allows letters, digits and underscores in a test name, so the spaces are
        // replaced: "main locked" becomes main_locked. The texts in the table must stay unique, as
        // they are the names.
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

} // namespace
