// A second connection of a session on another thread: what it copies of the session, and the
// rows, errors and cancellation of a query read there (ParallelFetch, DataSetProvider::prefetch).
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "testdb.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

// Counts for minutes unless stopped; bounded, so that a fetch that is not stopped fails the test
// instead of hanging it.
const QString kLongSql = QStringLiteral("with recursive n(i) as (select 1 from dual union all select i + 1 from n "
                                        "where i < 300000000 + :n) select count(*) from n");

// Whether `step` returned within a time that an interrupted statement always meets and one that
// runs to its end never does.
template <class Step>
bool returnsPromptly(Step step)
{
    QElapsedTimer t;
    t.start();
    step();
    return t.elapsed() < 30000;
}

TEST_F(ParallelFetchTest, DroppingAnUnreadFetchStopsItsStatementWheneverItStarts)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "a single processor: no worker thread";
    conn.open();
    Query q(&conn);
    q.setSqlText(kLongSql);
    q.setFloat(QStringLiteral("n"), 0);
    // Dropped at moments spread over the copy's connect and the start of its statement (a stop
    // that lands just before the statement starts must stop it too), and after it ran a while.
    for (int i = 0; i <= 200; ++i) {
        const auto delay = std::chrono::microseconds(i < 200 ? i * 100 : 100000);
        auto f = std::make_unique<ParallelFetch>(q);
        std::this_thread::sleep_for(delay);
        ASSERT_TRUE(returnsPromptly([&] { f.reset(); })) << "dropped after " << delay.count() << " µs";
    }
    EXPECT_TRUE(conn.connected());
}

TEST_F(ParallelFetchTest, AStalePrefetchIsDroppedWhenAParameterChanges)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "a single processor: no worker thread";
    conn.open();
    Query q(&conn);
    q.setSqlText(kLongSql);
    q.setFloat(QStringLiteral("n"), 0);
    DataSetProvider p(&q, QStringLiteral("p"));
    p.prefetch();
    q.setFloat(QStringLiteral("n"), 0); // the value it reads with: still good
    EXPECT_TRUE(p.prefetching());
    EXPECT_TRUE(returnsPromptly([&] { q.setFloat(QStringLiteral("n"), 1); }));
    EXPECT_FALSE(p.prefetching());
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

namespace {

// A second connection reads the very files of its session, or none: another plant's database
// reached through the same name is refused, and the fetch reads on the session's own connection.
TEST(SecondConnection, IsRefusedOnAnotherFileAtTheSameName)
{
    struct Case {
        const char* what;
        // Runs after the session opened on plants[0], before the second connection opens.
        std::function<void(const QString& first, const QString& second)> change;
        bool relative; // the session names its database relative to the working folder
    };
    const Case cases[] = {
        {"relative name, working folder changed", [](const QString&, const QString& second) {
             QDir::setCurrent(QFileInfo(second).absolutePath());
         }, true},
        {"another file put in place of the main file", [](const QString& first, const QString& second) {
             QFile::remove(first);
             QFile::copy(second, first);
         }, false},
        {"another file put in place of a schema file", [](const QString& first, const QString& second) {
             QFile::remove(first + QStringLiteral(".vardo_fin"));
             QFile::copy(second + QStringLiteral(".vardo_fin"), first + QStringLiteral(".vardo_fin"));
         }, false},
    };
    const QString folder = QDir::currentPath();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        datatest::PlantFile plants[2] = {
            datatest::PlantFile(QStringLiteral("INSERT INTO VARDO_FIN.CIDADE VALUES (1, 'Uma', 'SP');")),
            datatest::PlantFile(QStringLiteral("INSERT INTO VARDO_FIN.CIDADE VALUES (1, 'Outra', 'SP'), (2, 'Mais', 'SP');"))};
        Connection conn;
        if (k.relative) {
            QDir::setCurrent(QFileInfo(plants[0].path()).absolutePath());
            datatest::configure(conn, QFileInfo(plants[0].path()).fileName());
        } else {
            datatest::configure(conn, plants[0].path());
        }
        datatest::installSessionSetup(conn);
        conn.open();
        Query q(&conn);
        q.setSqlText(QStringLiteral("select count(*) N, min(DESCRICAO) D from VARDO_FIN.CIDADE"));
        const ResultSet direct = q.openAll();

        const auto make = conn.sessionCopy();
        ASSERT_TRUE(make);
        k.change(plants[0].path(), plants[1].path());
        std::thread([&] {
            try {
                make();
                ADD_FAILURE() << "a second connection opened on another file";
            } catch (const esc::EDatabaseError& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("não é mais o mesmo arquivo"))
                            || e.message().contains(QStringLiteral("não existe"))) << qPrintable(e.message());
            }
        }).join();
        // The fetch does not read the other plant: the session's own connection reads the rows.
        ParallelFetch f(q);
        EXPECT_EQ(f.result().rows, direct.rows);
        QDir::setCurrent(folder);
    }
}

} // namespace
