// Connection: parameter list, on-demand connect, connect events and failures.
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "testdb.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace esc::data;

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { datatest::configure(conn, plant.path()); }

    datatest::PlantFile plant;
    Connection conn;
};

TEST(ConnectionParams, NamesIgnoreCaseAndCredentialsAreTrimmed)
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
    conn.setParam(QStringLiteral("user_name"), QStringLiteral("  ESCALA "));   // same value once trimmed
    conn.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("3"));
    conn.setParams(conn.params());
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(spy.count(), 0);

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
    const ResultSet rs = q.openAll();
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(rs.rows.at(0).at(0).toInt(), 12);
    EXPECT_EQ(log, (QStringList{"before", "role", "nls", "company"}));

    // Later statements do not reconnect; a company set afterwards lasts until the next connect.
    Query set(&conn);
    set.setSqlText(QStringLiteral("BEGIN VARDO.PKG_VARDO.SET_EMPRESA(:empresa); END;"));
    set.setFloat(QStringLiteral("EMPRESA"), 7);
    set.execSQL();
    EXPECT_EQ(datatest::sessionCompany(conn), 7);
    EXPECT_EQ(log.size(), 4);
    conn.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    EXPECT_EQ(datatest::sessionCompany(conn), 1);
    EXPECT_EQ(log.size(), 8);
}

TEST_F(ConnectionTest, AfterConnectErrorPropagatesAndLeavesTheConnectionOpen)
{
    QStringList log;
    datatest::installSessionSetup(conn, &log, QStringLiteral("wrong-pw"));
    try {
        conn.open();
        FAIL() << "the role error must reach the caller";
    } catch (const esc::EDatabaseError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(e.message().contains(QStringLiteral("wrong-pw"))) << e.what();
    }
    EXPECT_TRUE(conn.connected());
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

class ConnectFailure : public ConnectionTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ConnectFailure, LeavesTheConnectionClosedAndNamesTheCause)
{
    const FailCase& c = GetParam();
    const QString db = QLatin1String(c.database) == QLatin1String("@") ? plant.path() : plant.filePath(QLatin1String(c.database));
    conn.setParam(QStringLiteral("DriverID"), QString::fromLatin1(c.driver));
    conn.setParam(QStringLiteral("Database"), db);
    conn.setParam(QStringLiteral("User_Name"), QString::fromLatin1(c.user));
    conn.setParam(QStringLiteral("Password"), QString::fromLatin1(c.password));
    bool after = false;
    conn.afterConnect = [&](Connection&) { after = true; };
    try {
        conn.open();
        FAIL() << c.what;
    } catch (const esc::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expectInMessage))) << c.what << ": " << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("s3nha"))) << "no password in error texts";
    }
    EXPECT_FALSE(conn.connected());
    EXPECT_FALSE(after);
    EXPECT_FALSE(conn.database().isValid());
    if (QLatin1String(c.database) != QLatin1String("@")) {
        EXPECT_FALSE(QFileInfo::exists(db)) << "a missing database file must not be created";
    }
}

INSTANTIATE_TEST_SUITE_P(Connect, ConnectFailure, ::testing::Values(
    FailCase{"Oracle driver not installed", "Ora", "@", "ESCALA", "escala", "QOCI"},
    FailCase{"missing file", "SQLite", "nothere.db", "ESCALA", "escala", "nothere.db"},
    FailCase{"unknown user", "SQLite", "@", "NINGUEM", "escala", "NINGUEM"},
    FailCase{"wrong password", "SQLite", "@", "ESCALA", "s3nha", "ESCALA"},
    FailCase{"unknown driver id", "Foo", "@", "ESCALA", "escala", "Foo"}));

TEST_F(ConnectionTest, FailedConnectCanBeRetriedWithGoodParameters)
{
    conn.setParam(QStringLiteral("Password"), QStringLiteral("wrong"));
    EXPECT_THROW(conn.open(), esc::EDatabaseError);
    conn.setParam(QStringLiteral("Password"), QStringLiteral(" escala "));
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
