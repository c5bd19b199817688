// Connection: parameter list, on-demand connect, connect events and failures.
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "testdb.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace esc::data;
using datatest::callLog;
using datatest::PlainConnection;

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = datatest::makeSqliteFile(dir, QStringLiteral("plant.db"),
            QStringLiteral("create table dual(dummy varchar2(1)); insert into dual values('X');"));
        conn.setParam(QStringLiteral("Database"), path);
        conn.setParam(QStringLiteral("User_Name"), QStringLiteral("U"));
        callLog().clear();
    }
    // The session set-up of the plant: role, NLS, company from "DEFAULT COMPANY".
    void installSessionSetup()
    {
        conn.afterConnect = [](Connection& c) {
            Query q(&c);
            q.secret = true;
            q.setSqlText(QStringLiteral("SET ROLE VARDO_USER IDENTIFIED BY \"rolepw\""));
            q.execSQL();
            q.secret = false;
            q.setSqlText(QStringLiteral("BEGIN VARDO.SET_NLS_PARAMETERS; END;"));
            q.execSQL();
            q.setSqlText(QStringLiteral("BEGIN VARDO.PKG_VARDO.SET_EMPRESA(:empresa); END;"));
            q.setFloat(QStringLiteral("empresa"), c.param(QStringLiteral("DEFAULT COMPANY")).toDouble());
            q.execSQL();
        };
    }
    int sessionCompany()
    {
        Query q(&conn);
        q.setSqlText(QStringLiteral("select VARDO.PKG_VARDO.Get_Empresa EMPRESA from dual"));
        ClientDataSet cds;
        cds.openWith(q.openAll());
        return cds.fieldByName(QStringLiteral("empresa")).asInteger();
    }

    QTemporaryDir dir;
    QString path;
    PlainConnection conn;
};

TEST_F(ConnectionTest, ParameterNamesIgnoreCaseAndCredentialsAreTrimmed)
{
    struct Case { const char* name; QString value; QString stored; };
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
    conn.setParam(QStringLiteral("user_name"), QStringLiteral("  U "));   // same value once trimmed
    conn.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("3"));
    conn.setParams(conn.params());
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(spy.count(), 0);

    conn.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("4"));
    EXPECT_FALSE(conn.connected());
    conn.open();
    conn.setParam(QStringLiteral("EnableBCD"), QStringLiteral("False")); // a new entry is a change too
    EXPECT_FALSE(conn.connected());
    conn.open();
    conn.removeParam(QStringLiteral("DEFAULT COMPANY"));
    EXPECT_FALSE(conn.connected());
}

TEST_F(ConnectionTest, OnDemandConnectRunsSetupBeforeTheStatement)
{
    installSessionSetup();
    conn.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("12"));
    int before = 0;
    conn.beforeConnect = [&](Connection& c) {
        ++before;
        EXPECT_FALSE(c.connected());
    };
    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(sessionCompany(), 12);
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(before, 1);
    EXPECT_EQ(callLog(), (QStringList{"session", "role(VARDO_USER)", "nls", "set_empresa(12)"}));

    // A later statement does not reconnect; a reconnect sets the company again.
    Query set(&conn);
    set.setSqlText(QStringLiteral("BEGIN VARDO.PKG_VARDO.SET_EMPRESA(:empresa); END;"));
    set.setFloat(QStringLiteral("EMPRESA"), 7);
    set.execSQL();
    EXPECT_EQ(sessionCompany(), 7);
    conn.setParam(QStringLiteral("Password"), QStringLiteral("other"));
    EXPECT_EQ(sessionCompany(), 12);
    EXPECT_EQ(before, 2);
}

TEST_F(ConnectionTest, AfterConnectErrorPropagatesAndLeavesTheConnectionOpen)
{
    conn.afterConnect = [](Connection& c) {
        Query q(&c);
        q.secret = true;
        q.setSqlText(QStringLiteral("SET ROLE VARDO_USER IDENTIFIED BY \"wrong-pw\""));
        q.execSQL();
        callLog() << QStringLiteral("not reached");
    };
    try {
        conn.open();
        FAIL() << "the role error must reach the caller";
    } catch (const esc::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("invalid role password"))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("wrong-pw"))) << e.what();
    }
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(callLog(), QStringList{"session"});
}

struct FailCase {
    const char* what;
    const char* driver;
    QString database; // "@" = the fixture's file
    const char* user;
    const char* expectInMessage;
};

class ConnectFailure : public ConnectionTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ConnectFailure, LeavesTheConnectionClosedAndNamesTheCause)
{
    const FailCase& c = GetParam();
    conn.setParam(QStringLiteral("DriverID"), QString::fromLatin1(c.driver));
    const QString db = c.database == QLatin1String("@") ? path : dir.filePath(c.database);
    conn.setParam(QStringLiteral("Database"), db);
    conn.setParam(QStringLiteral("User_Name"), QString::fromLatin1(c.user));
    bool after = false;
    conn.afterConnect = [&](Connection&) { after = true; };
    try {
        conn.open();
        FAIL() << c.what;
    } catch (const esc::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expectInMessage))) << c.what << ": " << e.what();
    }
    EXPECT_FALSE(conn.connected());
    EXPECT_FALSE(after);
    EXPECT_FALSE(conn.database().isValid());
    if (c.database != QLatin1String("@")) {
        EXPECT_FALSE(QFileInfo::exists(db)) << "a missing database file must not be created";
    }
}

INSTANTIATE_TEST_SUITE_P(Connect, ConnectFailure, ::testing::Values(
    FailCase{"Oracle driver not installed", "Ora", QStringLiteral("@"), "U", "QOCI"},
    FailCase{"missing file", "SQLite", QStringLiteral("nothere.db"), "U", "nothere.db"},
    FailCase{"wrong user", "SQLite", QStringLiteral("@"), "X", "unknown user \"X\""},
    FailCase{"unknown driver id", "Foo", QStringLiteral("@"), "U", "Foo"}));

TEST_F(ConnectionTest, FailedConnectCanBeRetriedWithGoodParameters)
{
    conn.setParam(QStringLiteral("User_Name"), QStringLiteral("nobody"));
    EXPECT_THROW(conn.open(), esc::EDatabaseError);
    conn.setParam(QStringLiteral("User_Name"), QStringLiteral("U"));
    conn.open();
    EXPECT_TRUE(conn.connected());
}

TEST_F(ConnectionTest, NativeSqlFollowsTheDriver)
{
    const QString sql = QStringLiteral("select SYSDATE from dual");
    EXPECT_EQ(conn.nativeSql(sql), QStringLiteral("select escala_sysdate() from dual"));
    Connection ora;
    EXPECT_EQ(ora.nativeSql(sql), sql);
}

} // namespace
