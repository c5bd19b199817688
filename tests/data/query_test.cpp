// Query: parameters by name, positional binding, execution, column types and map rules.
#include "platform/data/clientdataset.h"
#include "platform/data/dberror.h"
#include "platform/data/query.h"
#include "testdb.h"

#include <QSqlDatabase>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace esc::data;

namespace {

// The session module's rules: decimals with a fraction -> double, small whole numbers -> integers,
// date-times -> stamps.
std::vector<MapRule> plantRules()
{
    // The four numbers are a precision range, then a scale range. NUMBER(4) has precision 4 and
    // scale 0, which fits 3..4 and 0..0, so it becomes Int16; NUMBER(10,2) arrives as FmtBCD with
    // scale 2 and becomes Double. The whole-number ranges stop at 8, so precision 9 matches
    // nothing and stays BCD. Widening a range changes the types the column test below expects. A
    // date-time has neither precision nor scale, hence -1 in all four places.
    return {
        {DataType::FmtBCD, 0, 38, 1, 38, DataType::Double},
        {DataType::BCD, 0, 2, 0, 0, DataType::SByte},
        {DataType::BCD, 3, 4, 0, 0, DataType::Int16},
        {DataType::BCD, 5, 8, 0, 0, DataType::Int32},
        {DataType::DateTime, -1, -1, -1, -1, DataType::DateTimeStamp},
    };
}

// Needs no connection: the parameter list comes from the text alone.
TEST(QueryParams, FollowTheTextAndKeepValuesOfRemainingNames)
{
    Query q;
    // Four colons but two parameters. :EMP is :Emp again, since names compare without case and the
    // first spelling is kept; ':nao' is inside a string literal and :nem follows a comment mark.
    q.setSql({QStringLiteral("select :Emp, :dia from t"), QStringLiteral("where x = ':nao' and e = :EMP -- :nem")});
    std::vector<Param> ps = q.params();
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].name, QStringLiteral("Emp"));
    EXPECT_EQ(ps[1].name, QStringLiteral("dia"));
    q.setFloat(QStringLiteral("emp"), 5);
    EXPECT_EQ(q.paramByName(QStringLiteral("EMP")).type, DataType::Double);

    // The list is changed through the reference, with no setter called, so the parameters have to
    // be worked out from the text again at the next access. `ps` is a copy taken before the edit
    // and must be fetched anew.
    q.sql()[0] = QStringLiteral("select :emp, :linha from t");   // edited in place
    ps = q.params();
    ASSERT_EQ(ps.size(), 2u);
    // The name takes the spelling of the new text, while the 5 set under the old spelling stays
    // bound to it. A parameter new to the text, such as linha, starts unbound.
    EXPECT_EQ(ps[0].name, QStringLiteral("emp"));
    EXPECT_TRUE(ps[0].bound);
    EXPECT_EQ(ps[0].value.toDouble(), 5.0);
    EXPECT_EQ(ps[1].name, QStringLiteral("linha"));
    EXPECT_FALSE(ps[1].bound);
    // A name that left the text is gone with its value. findParam answers a missing name with
    // null; paramByName and the setters throw, so a misspelt name cannot pass unnoticed.
    EXPECT_EQ(q.findParam(QStringLiteral("dia")), nullptr);
    EXPECT_THROW(q.paramByName(QStringLiteral("dia")), esc::EDatabaseError);
    EXPECT_THROW(q.setString(QStringLiteral("nao"), QStringLiteral("x")), esc::EDatabaseError);
}

TEST(QueryParams, SqlTextSplitsAtAnyLineBreak)
{
    Query q;
    // "\r\n" has to count as one break: split at each character it would give an empty fifth line.
    // Joining uses "\n" alone, so the text read back can differ from the text set.
    q.setSqlText(QStringLiteral("a\r\nb\rc\nd"));
    EXPECT_EQ(q.sql(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(q.sqlText(), QStringLiteral("a\nb\nc\nd"));
}

// Each test gets its own database file and connection, so a test may clear the rules or break the
// connection without touching the next one. Table t has one row with every column filled and one
// with every column null, which lets a test check a column's type and its nulls in a single read.
// Nothing is opened here; the first statement run on the connection opens it.
class QueryDb : public ::testing::Test {
protected:
    QueryDb()
        : plant(QStringLiteral(
              "create table main.t(n4 NUMBER(4), n9 NUMBER(9), n2 number(2, 0), d102 NUMBER(10,2), n NUMBER, f FLOAT,"
              " i INTEGER, s VARCHAR2(40), c CHAR(3), dt DATE, b BLOB);"
              "insert into main.t values(1234, 123456789, 7, 30.0, 2.5, 1.25, 9, 'abc', 'xy ', '2024-05-01 13:45:10', x'0102');"
              "insert into main.t values(null, null, null, null, null, null, null, null, null, null, null);"))
    {
        datatest::configure(conn, plant.path());
        conn.mapRules = plantRules();
    }
    ResultSet select(const QString& sql)
    {
        Query q(&conn);
        q.setSqlText(sql);
        return q.openAll();
    }
    // Declared before the connection, so it is destroyed after it: the file is still there while
    // the connection closes.
    datatest::PlantFile plant;
    Connection conn;
};

TEST_F(QueryDb, ColumnTypesFromDeclaredTypesThroughMapRules)
{
    // Reading through a subquery and two stars checks that the declared types are traced back to
    // the table's columns, not just read off a plain column list.
    const ResultSet rs = select(QStringLiteral("SELECT * FROM (select * from t)"));
    struct Expect { const char* name; DataType type; int size; QMetaType::Type value; };
    // `size` is a length and stays 0 for anything but text. `value` is the type the row's QVariant
    // holds, which is coarser than the column type: SByte and Int16 both arrive as Int, while
    // Int64 and unmapped BCD arrive as LongLong.
    const Expect expect[] = {
        {"n4", DataType::Int16, 0, QMetaType::Int},
        {"n9", DataType::BCD, 0, QMetaType::LongLong},       // precision 9 matches no rule
        {"n2", DataType::SByte, 0, QMetaType::Int},
        {"d102", DataType::Double, 0, QMetaType::Double},
        {"n", DataType::Double, 0, QMetaType::Double},
        {"f", DataType::Double, 0, QMetaType::Double},
        {"i", DataType::Int64, 0, QMetaType::LongLong},
        {"s", DataType::String, 40, QMetaType::QString},
        {"c", DataType::String, 3, QMetaType::QString},
        {"dt", DataType::DateTimeStamp, 0, QMetaType::QDateTime},
        {"b", DataType::Blob, 0, QMetaType::QByteArray},
    };
    // Has to stop the test on a mismatch: the loop uses the column index on expect[] and on both
    // rows.
    ASSERT_EQ(rs.columns.size(), std::size(expect));
    ASSERT_EQ(rs.rows.size(), 2u);
    for (size_t i = 0; i < rs.columns.size(); ++i) {
        EXPECT_EQ(rs.columns[i].name, QLatin1String(expect[i].name));
        EXPECT_EQ(rs.columns[i].driverType, expect[i].type) << expect[i].name << " is " << dataTypeName(rs.columns[i].driverType);
        EXPECT_EQ(rs.columns[i].size, expect[i].size) << expect[i].name;
        EXPECT_EQ(rs.rows[0][i].typeId(), int(expect[i].value)) << expect[i].name;
        EXPECT_TRUE(rs.rows[1][i].isNull()) << expect[i].name;
    }
    EXPECT_EQ(rs.rows[0][0].toInt(), 1234);
    EXPECT_EQ(rs.rows[0][3].toDouble(), 30.0);
    EXPECT_EQ(rs.rows[0][9].toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(13, 45, 10)));
    EXPECT_EQ(rs.rows[0][10].toByteArray(), QByteArray("\x01\x02", 2));
}

TEST_F(QueryDb, WithoutRulesTheDriverTypesStay)
{
    // The same columns as above, now with the types the rules take as input: a whole NUMBER(4) is
    // BCD, and a scale of 2 makes NUMBER(10,2) FmtBCD. The date stays DateTime rather than
    // becoming a stamp.
    conn.mapRules.clear();
    const ResultSet rs = select(QStringLiteral("select n4, d102, dt from t"));
    EXPECT_EQ(rs.columns[0].driverType, DataType::BCD);
    EXPECT_EQ(rs.columns[0].precision, 4);
    EXPECT_EQ(rs.columns[1].driverType, DataType::FmtBCD);
    EXPECT_EQ(rs.columns[1].scale, 2);
    EXPECT_EQ(rs.columns[2].driverType, DataType::DateTime);
}

TEST_F(QueryDb, ExpressionColumnsTakeTheTypeOfTheirValues)
{
    // An expression has no declared type, so the value read decides: 1 + 1 gives Int64, 2.5 gives
    // Double, and 'abcd' gives a String whose size is its own length, 4. No type is checked for
    // the null column H, which has no value to take one from.
    const ResultSet rs = select(QStringLiteral(
        "select 1 + 1 AS E, 2.5 AS F, 'abcd' AS G, null AS H, SYSDATE \"Data\", USER AS U from dual"));
    ASSERT_EQ(rs.columns.size(), 6u);
    EXPECT_EQ(rs.columns[0].driverType, DataType::Int64);
    EXPECT_EQ(rs.columns[1].driverType, DataType::Double);
    EXPECT_EQ(rs.columns[2].driverType, DataType::String);
    EXPECT_EQ(rs.columns[2].size, 4);
    EXPECT_EQ(rs.columns[4].name, QStringLiteral("Data"));
    EXPECT_EQ(rs.rows[0][5].toString(), QString::fromLatin1(plantdb::kDemoUser));
    ClientDataSet cds;
    cds.openWith(rs);
    // The column is named "Data"; the data set finds it without regard to case.
    const QDateTime server = cds.fieldByName(QStringLiteral("data")).asDateTime();
    ASSERT_TRUE(server.isValid());
    EXPECT_LE(std::abs(server.secsTo(QDateTime::currentDateTime())), 120) << "the test database's clock has no offset";
}

TEST_F(QueryDb, NamedParametersBindByValueAndType)
{
    Query q(&conn);
    // :x and :X share one value, so 1.25 + 1.25 gives 2.5. The quoted ':x' must come back as the
    // literal text.
    q.setSqlText(QStringLiteral("select :x + :X AS twice, :d AS d, :s AS s, :n AS n, typeof(:n) AS tn, ':x' AS lit from dual"));
    q.setFloat(QStringLiteral("x"), 1.25);
    q.setDate(QStringLiteral("D"), QDate(2024, 2, 29));
    // The apostrophe would end the literal if the value were pasted into the statement; it
    // survives because it is bound.
    q.setString(QStringLiteral("s"), QStringLiteral("it's"));
    // A null given on purpose counts as a value, unlike a parameter that was never set, which
    // fails. typeof returning "null" shows that a real NULL reached the database.
    q.setParam(QStringLiteral("n"), QVariant(), DataType::Double);
    const ResultSet rs = q.openAll();
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rs.rows[0][0].toDouble(), 2.5);
    EXPECT_EQ(rs.rows[0][1].toString(), QStringLiteral("2024-02-29"));
    EXPECT_EQ(rs.rows[0][2].toString(), QStringLiteral("it's"));
    EXPECT_TRUE(rs.rows[0][3].isNull());
    EXPECT_EQ(rs.rows[0][4].toString(), QStringLiteral("null"));
    EXPECT_EQ(rs.rows[0][5].toString(), QStringLiteral(":x"));
}

TEST_F(QueryDb, DateParameterComparesWithStoredDates)
{
    Query q(&conn);
    // dt also holds a time. The first ten characters of '2024-05-01 13:45:10' are '2024-05-01',
    // the same form a bound QDate takes, so the comparison is between equal texts. The row with a
    // null date matches neither day.
    q.setSqlText(QStringLiteral("select count(*) AS n from t where substr(dt, 1, 10) = :dia"));
    q.setDate(QStringLiteral("dia"), QDate(2024, 5, 1));
    EXPECT_EQ(q.openAll().rows[0][0].toInt(), 1);
    // The same Query runs again with the new value; the text need not be set a second time.
    q.setDate(QStringLiteral("dia"), QDate(2024, 5, 2));
    EXPECT_EQ(q.openAll().rows[0][0].toInt(), 0);
}

TEST_F(QueryDb, UnboundParameterFails)
{
    Query q(&conn);
    q.setSqlText(QStringLiteral("select :a from dual"));
    EXPECT_THROW(q.openAll(), esc::EDatabaseError);
}

TEST_F(QueryDb, ExecSqlRunsEveryCallOfABlockInOrder)
{
    Query q(&conn);
    // With e = 4 the first call sets company 5 and the last sets 4, so ending at 5 would mean the
    // last call was skipped or the order was lost. The middle call has no argument list, and :E is
    // the same parameter as :e.
    q.setSqlText(QStringLiteral("BEGIN\n  VARDO.PKG_VARDO.SET_EMPRESA(:e + 1);\n  VARDO.SET_NLS_PARAMETERS;\n  VARDO.PKG_VARDO.SET_EMPRESA(:E);\nEND;"));
    q.setFloat(QStringLiteral("e"), 4);
    q.execSQL();
    EXPECT_EQ(datatest::sessionCompany(conn), 4) << "the last call wins";
}

// An error's main text is a Portuguese sentence and the database's own message; the statement
// goes only into the details, and not even there when it carries a secret.
struct ErrorShapeCase {
    const char* name;
    QString sql;
    bool secret;
    bool open;           // openAll, else execSQL
    QString headline;
    const char* cause;   // part of the cause
    QString message;     // the database's own message, which moves into the details ("" when it stays the cause)
};

TEST_F(QueryDb, ErrorsGiveASentenceAndTheDatabasesMessageAndKeepTheStatementInTheDetails)
{
    const QString read = QStringLiteral("Não foi possível ler dados do banco de dados.");
    const QString exec = QStringLiteral("O banco de dados não executou um comando.");
    const ErrorShapeCase cases[] = {
        {"missing table", QStringLiteral("select 'hunter2' from no_such_table"), false, true, read,
         "A tabela no_such_table não existe", QStringLiteral("no such table: no_such_table")},
        {"secret statement", QStringLiteral("select 'hunter2' from no_such_table"), true, true, read,
         "A tabela no_such_table não existe", QStringLiteral("no such table: no_such_table")},
        {"failing block", QStringLiteral("BEGIN VARDO.PKG_NAO_EXISTE.X('hunter2'); END;"), false, false, exec, "PKG_NAO_EXISTE", {}},
        {"secret block", QStringLiteral("BEGIN VARDO.PKG_NAO_EXISTE.X('hunter2'); END;"), true, false, exec, "PKG_NAO_EXISTE", {}},
    };
    for (const ErrorShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Query q(&conn);
        q.secret = c.secret;
        q.setSqlText(c.sql);
        try {
            // The cast to void gives both branches the same type, as the conditional operator
            // requires. The branch also decides the headline: reading rows and executing a command
            // have different sentences.
            c.open ? (void)q.openAll() : q.execSQL();
            ADD_FAILURE() << "expected an error";
        } catch (const esc::EDatabaseError& e) {
            EXPECT_EQ(e.headline(), c.headline);
            EXPECT_TRUE(e.cause().contains(QString::fromUtf8(c.cause), Qt::CaseInsensitive)) << e.what();
            // Holds for the cases not marked secret too: the main text never carries the
            // statement.
            EXPECT_FALSE(e.message().contains(QStringLiteral("hunter2"))) << e.what();
            const QString statement = c.secret ? QString() : c.sql;
            // The database's message comes first, then a blank line, then the statement, with
            // absent parts left out. The secret missing table gives only "no such table:
            // no_such_table"; the secret block has neither part, so its details are empty.
            EXPECT_EQ(e.details(), c.message.isEmpty() ? statement
                                   : statement.isEmpty() ? c.message : c.message + QStringLiteral("\n\n") + statement);
        }
    }
}

// The failures a user meets are told in Portuguese; the database's words stay in the details.
TEST_F(QueryDb, EachKindOfDatabaseFailureHasItsPortugueseSentence)
{
    struct Case {
        const char* what;
        QString message, code; // as the driver reports them
        const char* sentence;
    };
    // The code alone cannot choose the sentence: SQLite reports 1 for a missing table, a missing
    // column and a syntax error alike, so the message is read as well. A name found in the message
    // goes into the sentence; Oracle's 942 carries none, hence the general "Uma tabela do
    // comando". The last case has no code and must be recognised by its text.
    const Case cases[] = {
        {"locked (SQLite)", QStringLiteral("database is locked"), QStringLiteral("5"), "bloqueado por outro programa"},
        {"locked (Oracle)", QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT specified"), QStringLiteral("54"), "bloqueado por outro programa"},
        {"no such table", QStringLiteral("no such table: VARDO_PEC.X"), QStringLiteral("1"), "A tabela VARDO_PEC.X não existe"},
        {"no such table (Oracle)", QStringLiteral("ORA-00942: table or view does not exist"), QStringLiteral("942"), "Uma tabela do comando não existe"},
        {"no such column", QStringLiteral("no such column: L.NADA"), QStringLiteral("1"), "A coluna L.NADA não existe"},
        {"no such column (Oracle)", QStringLiteral("ORA-00904: \"NADA\": invalid identifier"), QStringLiteral("904"), "Uma coluna do comando não existe"},
        {"disk I/O error", QStringLiteral("disk I/O error"), QStringLiteral("10"), "Erro de leitura ou gravação no disco"},
        {"not a database", QStringLiteral("file is not a database"), QStringLiteral("26"), "não é um banco de dados"},
        {"read-only", QStringLiteral("attempt to write a readonly database"), QStringLiteral("8"), "só pode ser lido"},
        {"interrupted", QStringLiteral("interrupted"), QStringLiteral("9"), "foi interrompida"},
        {"interrupted (Oracle)", QStringLiteral("ORA-01013: user requested cancel of current operation"), QStringLiteral("1013"), "foi interrompida"},
        {"no code at hand", QStringLiteral("database is locked"), QString(), "bloqueado por outro programa"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(databaseFailureText(c.message, c.code).contains(QString::fromUtf8(c.sentence)))
            << c.what << ": " << databaseFailureText(c.message, c.code).toStdString();
    // An empty result means there is no sentence for this failure. Code 1 is shared with the
    // missing table above, so matching on it alone would break this.
    EXPECT_TRUE(databaseFailureText(QStringLiteral("near \"X\": syntax error"), QStringLiteral("1")).isEmpty())
        << "any other message stays the database's own";

    // As a statement meets them: the sentence is the cause, the database's message the details.
    struct Run {
        const char* what;
        QString sql;
        bool cancel;
        const char* sentence;
        const char* original;
    };
    // The recursion is bounded at 100000, so if the cancellation were missed the query would
    // finish and the test would fail instead of hanging.
    const Run runs[] = {
        {"missing column", QStringLiteral("select NADA from dual"), false, "A coluna NADA não existe", "no such column: NADA"},
        {"interrupted before it starts",
         QStringLiteral("with recursive n(i) as (select 1 from dual union all select i + 1 from n where i < 100000) "
                        "select count(*) from n"), true, "foi interrompida", "interrupted"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        std::atomic<bool> cancel{r.cancel};
        // Connecting comes first, so that the query is what meets the flag, which may already be
        // set.
        conn.ensureConnected();
        conn.watchCancel(&cancel);
        Query q(&conn);
        q.setSqlText(r.sql);
        try {
            q.openAll();
            ADD_FAILURE() << "no error";
        } catch (const esc::EDatabaseError& e) {
            EXPECT_TRUE(e.cause().contains(QString::fromUtf8(r.sentence))) << e.what();
            EXPECT_FALSE(e.message().contains(QString::fromUtf8(r.original))) << e.what();
            // Only the start is compared, because the statement follows the database's message in
            // the details.
            EXPECT_TRUE(e.details().startsWith(QString::fromUtf8(r.original))) << e.details().toStdString();
        }
        // The flag is local to this pass of the loop and the connection outlives it, so the
        // connection must let go of the pointer before the flag is destroyed.
        conn.watchCancel(nullptr);
    }
}

TEST_F(QueryDb, LayerErrorsArePortuguese)
{
    Query q(&conn);
    q.setSqlText(QStringLiteral("select :a from dual"));
    try {
        q.openAll();
        ADD_FAILURE() << "an unbound parameter ran";
    } catch (const esc::EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("O parâmetro \"a\" do comando não tem valor."));
        // The details hold the statement alone, since the error is raised before the database has
        // said anything.
        EXPECT_EQ(e.details(), q.sqlText());
    }
    try {
        q.paramByName(QStringLiteral("b"));
        ADD_FAILURE() << "an unknown parameter was found";
    } catch (const esc::EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("O comando não tem o parâmetro \"b\"."));
    }
    // Qt's own text in place of a database message ("Driver not loaded": the connection is gone
    // under the query) is told in Portuguese; Qt's text stays among the details.
    conn.ensureConnected();
    // Removes the connection from Qt's registry while `conn` still believes it is open. Nothing
    // after this can read through `conn`, so this part has to stay last in the test.
    QSqlDatabase::removeDatabase(conn.database().connectionName());
    Query gone(&conn);
    gone.setSqlText(QStringLiteral("select 1 from dual"));
    try {
        gone.openAll();
        ADD_FAILURE() << "a query ran without its database";
    } catch (const esc::EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Não foi possível ler dados do banco de dados.\n"
                                              "A conexão com o banco de dados não está disponível."));
        // The order differs from a database error: here the statement comes first and Qt's text
        // follows the blank line.
        EXPECT_TRUE(e.details().startsWith(QStringLiteral("select 1 from dual\n\n"))) << qPrintable(e.details());
    }
}

TEST_F(QueryDb, QueryWithoutConnectionFails)
{
    // A Query without a connection can still hold text and parameters, as the first tests use it;
    // only running it throws.
    Query q;
    q.setSqlText(QStringLiteral("select 1 from dual"));
    EXPECT_THROW(q.execSQL(), esc::EDatabaseError);
}

} // namespace
