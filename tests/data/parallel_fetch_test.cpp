// A second connection of a session on another thread: what it copies of the session, and the
// rows, errors and cancellation of a query read there (ParallelFetch, DataSetProvider::prefetch).
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "testdb.h"

#include <QDate>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace esc::data;

namespace {

const QString kSessionSql = QStringLiteral(
    "select USER U, VARDO.PKG_VARDO.GET_EMPRESA E, TO_CHAR(:d) D, (select count(*) from VARDO_FIS.EMPRESA) N "
    "from dual");

class ParallelFetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        datatest::configure(conn, plant.path());
        conn.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("12"));
    }

    // Runs `fn` on a connection made by `make` on another thread, as a copy is meant to be used.
    template <class Fn>
    static void onCopy(const std::function<std::unique_ptr<Connection>()>& make, Fn fn)
    {
        std::thread([&] {
            std::unique_ptr<Connection> copy = make();
            fn(*copy);
        }).join();
    }

    datatest::PlantFile plant;
    Connection conn;
};

TEST_F(ParallelFetchTest, CopyHasTheSessionsUserRoleCompanyAndDateFormatAndItsRestrictions)
{
    datatest::installSessionSetup(conn);
    conn.open();
    // A company set after the connect is the session's state too.
    Query set(&conn);
    set.setSqlText(QStringLiteral("BEGIN VARDO.PKG_VARDO.SET_EMPRESA(:empresa); END;"));
    set.setFloat(QStringLiteral("empresa"), 7);
    set.execSQL();

    Query q(&conn);
    q.setSqlText(kSessionSql);
    q.setDate(QStringLiteral("d"), QDate(2026, 12, 15));
    const ResultSet here = q.openAll();
    ASSERT_EQ(here.rows.size(), 1u);
    EXPECT_EQ(here.rows[0][1].toInt(), 7);

    const auto make = conn.sessionCopy();
    ASSERT_TRUE(make);
    onCopy(make, [&](Connection& copy) {
        EXPECT_TRUE(copy.connected());
        Query c(&copy);
        c.setSqlText(kSessionSql);
        c.setDate(QStringLiteral("d"), QDate(2026, 12, 15));
        const ResultSet there = c.openAll();
        ASSERT_EQ(there.rows.size(), 1u);
        EXPECT_EQ(there.rows[0], here.rows[0]);
        // Read-only and without the database's own tables, as the session it copies.
        for (const char* sql : {"delete from VARDO_FIS.EMPRESA", "select count(*) from VARDO.USUARIO"}) {
            Query w(&copy);
            w.setSqlText(QString::fromLatin1(sql));
            EXPECT_THROW(w.openAll(), esc::EDatabaseError) << sql;
        }
    });
}

TEST_F(ParallelFetchTest, CopyOfASessionWithoutTheRoleHasNoRole)
{
    conn.open(); // no session set-up: no role
    const auto make = conn.sessionCopy();
    ASSERT_TRUE(make);
    onCopy(make, [](Connection& copy) {
        Query c(&copy);
        c.setSqlText(QStringLiteral("select count(*) from VARDO_FIS.EMPRESA"));
        EXPECT_THROW(c.openAll(), esc::EDatabaseError);
    });
}

TEST_F(ParallelFetchTest, NoCopyOfAClosedOrServerConnection)
{
    EXPECT_FALSE(conn.sessionCopy()); // not connected
    Connection server;
    EXPECT_FALSE(server.sessionCopy());
}

TEST_F(ParallelFetchTest, ResultIsWhatTheQueryReadsWithItsValuesAtTheStart)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "a single processor: the query runs at result(), with the values it has then";
    datatest::installSessionSetup(conn);
    Query q(&conn);
    q.setSqlText(kSessionSql);
    q.setDate(QStringLiteral("d"), QDate(2026, 12, 15));
    const ResultSet direct = q.openAll();

    ParallelFetch f(q);
    q.setDate(QStringLiteral("d"), QDate(2001, 1, 1)); // later values do not reach the running copy
    const ResultSet rs = f.result();
    ASSERT_EQ(rs.columns.size(), direct.columns.size());
    for (size_t i = 0; i < rs.columns.size(); ++i) {
        EXPECT_EQ(rs.columns[i].name, direct.columns[i].name);
        EXPECT_EQ(rs.columns[i].driverType, direct.columns[i].driverType);
    }
    EXPECT_EQ(rs.rows, direct.rows);
    EXPECT_EQ(f.params().at(0).value.toDate(), QDate(2026, 12, 15));
}

TEST_F(ParallelFetchTest, ErrorsAreTheQuerysOwn)
{
    struct Case { const char* what; const char* driver; const char* sql; };
    const Case cases[] = {
        {"statement error on the copy", "SQLite", "select * from VARDO_PEC.NAO_EXISTE"},
        {"no session to copy: the query runs at result()", "Ora", "select 1 from dual"},
    };
    for (const Case& k : cases) {
        conn.setParam(QStringLiteral("DriverID"), QString::fromLatin1(k.driver));
        Query q(&conn);
        q.setSqlText(QString::fromLatin1(k.sql));
        QString direct;
        try {
            q.openAll();
        } catch (const esc::EDatabaseError& e) {
            direct = e.message();
        }
        ASSERT_FALSE(direct.isEmpty()) << k.what;
        ParallelFetch f(q);
        try {
            f.result();
            ADD_FAILURE() << k.what << ": no error";
        } catch (const esc::EDatabaseError& e) {
            EXPECT_EQ(e.message(), direct) << k.what;
        }
    }
}

TEST_F(ParallelFetchTest, AClosedConnectionConnectsAtResultAndItsSetUpErrorIsTheOneReported)
{
    datatest::installSessionSetup(conn, nullptr, QStringLiteral("senha-errada"));
    Query q(&conn);
    q.setSqlText(QStringLiteral("select count(*) from VARDO_FIS.EMPRESA"));
    ParallelFetch f(q);
    EXPECT_FALSE(conn.connected());
    try {
        f.result();
        ADD_FAILURE() << "the role error must reach the caller";
    } catch (const esc::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("VARDO_USER"))) << qPrintable(e.message());
    }
}

TEST_F(ParallelFetchTest, DroppingAnUnreadFetchStopsItsStatement)
{
    conn.open();
    Query q(&conn);
    // Without the interruption this would count for hours.
    q.setSqlText(QStringLiteral("with recursive n(i) as (select 1 from dual union all select i + 1 from n) "
                                "select count(*) from n"));
    auto f = std::make_unique<ParallelFetch>(q);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f.reset();
    EXPECT_TRUE(conn.connected());
}

TEST_F(ParallelFetchTest, ProviderUsesThePrefetchOnlyForTheSameTextAndValues)
{
    conn.open();
    Query q(&conn);
    q.setSqlText(QStringLiteral("select :n N from dual"));
    DataSetProvider p(&q, QStringLiteral("p"));
    ClientDataSet ds(QStringLiteral("ds"));
    ds.setProvider(&p);

    struct Case { const char* what; int before, after; bool changeText; int expect; };
    const Case cases[] = {
        {"same value", 1, 1, false, 1},
        {"value changed after the prefetch", 1, 2, false, 2},
        {"text changed after the prefetch", 1, 1, true, 10},
    };
    for (const Case& k : cases) {
        q.setSqlText(QStringLiteral("select :n N from dual"));
        q.setFloat(QStringLiteral("n"), k.before);
        p.prefetch();
        if (k.changeText)
            q.setSqlText(QStringLiteral("select :n * 10 N from dual"));
        q.setFloat(QStringLiteral("n"), k.after);
        ds.close();
        ds.open();
        EXPECT_EQ(ds.fieldByName(QStringLiteral("N")).asInteger(), k.expect) << k.what;
    }
}

} // namespace
