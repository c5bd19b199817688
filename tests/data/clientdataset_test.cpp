// Fields, map rules, the in-memory dataset and its table model.
#include "platform/common/errors.h"
#include "platform/common/formatsettings.h"
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "testdb.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace esc::data;

namespace {

// A column as the driver reports it, and the type it should end up with; -1 stands for a precision
// or scale that is not known.
struct RuleCase {
    DataType source;
    int precision, scale;
    DataType expected;
};

class MapRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(MapRules, FirstMatchingRuleOrDriverType)
{
    // After the source type come the lowest and highest precision, then the lowest and highest
    // scale, both ends included. The DateTime rule has -1 for all four and so sets no limits.
    const std::vector<MapRule> rules = {
        {DataType::FmtBCD, 0, 38, 1, 38, DataType::Double},
        {DataType::BCD, 0, 2, 0, 0, DataType::SByte},
        {DataType::BCD, 3, 4, 0, 0, DataType::Int16},
        {DataType::BCD, 5, 8, 0, 0, DataType::Int32},
        {DataType::DateTime, -1, -1, -1, -1, DataType::DateTimeStamp},
    };
    const RuleCase& c = GetParam();
    EXPECT_EQ(applyMapRules(rules, c.source, c.precision, c.scale), c.expected)
        << dataTypeName(c.source) << "(" << c.precision << "," << c.scale << ")";
}

// The cases sit on the edges of the ranges. BCD(4,0) is in 3 to 4 and gives Int16, BCD(9,0) is
// past the last range and stays BCD, and BCD(4,1) stays too because those rules want scale 0.
// FmtBCD(20,0) misses the lowest scale of 1, and an unknown precision of -1 falls below a range
// starting at 0.
INSTANTIATE_TEST_SUITE_P(Plant, MapRules, ::testing::Values(
    RuleCase{DataType::BCD, 4, 0, DataType::Int16},
    RuleCase{DataType::BCD, 3, 0, DataType::Int16},
    RuleCase{DataType::BCD, 9, 0, DataType::BCD},
    RuleCase{DataType::BCD, 2, 0, DataType::SByte},
    RuleCase{DataType::BCD, 8, 0, DataType::Int32},
    RuleCase{DataType::BCD, 4, 1, DataType::BCD},
    RuleCase{DataType::FmtBCD, 10, 2, DataType::Double},
    RuleCase{DataType::FmtBCD, 20, 0, DataType::FmtBCD},
    RuleCase{DataType::FmtBCD, -1, -1, DataType::FmtBCD},
    RuleCase{DataType::DateTime, -1, -1, DataType::DateTimeStamp},
    RuleCase{DataType::String, 10, 0, DataType::String}));

// Five rows out of key order: two share the key (2,1), to show whether a sort is stable, and one
// has a null QUEBRA. Other tests use the column numbers, 0 for QUEBRA, 2 for NOME, 3 for PESO, 4
// for DIA and 5 for SEL, so a column added in the middle would break them.
ResultSet sample()
{
    ResultSet rs;
    rs.columns = {{QStringLiteral("QUEBRA"), DataType::Int32},
                  {QStringLiteral("Seq"), DataType::Int32},
                  {QStringLiteral("NOME"), DataType::String, -1, -1, 20},
                  {QStringLiteral("PESO"), DataType::Double},
                  {QStringLiteral("DIA"), DataType::DateTimeStamp},
                  {QStringLiteral("SEL"), DataType::Int32}};
    auto row = [](QVariant q, QVariant s, QString n, QVariant p, QVariant d) {
        // The last value is SEL, which starts at 0 in each row so that an edit to 1 can be seen.
        return std::vector<QVariant>{q, s, n, p, d, 0};
    };
    rs.rows.push_back(row(2, 1, QStringLiteral("b1"), 30.0, QDateTime(QDate(2024, 5, 1), QTime(0, 0))));
    rs.rows.push_back(row(1, 2, QStringLiteral("a2"), 1.5, QVariant()));
    rs.rows.push_back(row(QVariant(), 9, QStringLiteral("null"), QVariant(), QVariant()));
    rs.rows.push_back(row(1, 1, QStringLiteral("a1"), 2.0, QDateTime(QDate(2024, 5, 2), QTime(8, 30))));
    rs.rows.push_back(row(2, 1, QStringLiteral("b1 again"), 0.0, QVariant()));
    return rs;
}

// Reads the names in the current order by moving the cursor, and leaves it at the end; a test that
// edits afterwards has to place it again.
QStringList names(ClientDataSet& cds)
{
    QStringList out;
    for (cds.first(); !cds.eof(); cds.next())
        out << cds.fieldByName(QStringLiteral("nome")).asString();
    return out;
}

TEST(ClientDataSet, SortsByIndexFieldsStablyWithNullsFirst)
{
    ClientDataSet cds;
    // Set while closed, and in another case than the columns have: the names are matched without
    // regard to case, and the sort takes place at the open.
    cds.setIndexFieldNames(QStringLiteral("quebra;SEQ"));
    cds.openWith(sample());
    EXPECT_EQ(names(cds), (QStringList{"null", "a1", "a2", "b1", "b1 again"}));
    cds.setIndexFieldNames(QStringLiteral("PESO"));
    // The order by weight is null, 0.0, 1.5, 2.0, 30.0. The null comes ahead of the zero, so it is
    // not sorted as if it were 0.
    EXPECT_EQ(names(cds), (QStringList{"null", "b1 again", "a2", "a1", "b1"}));
    EXPECT_THROW(cds.setIndexFieldNames(QStringLiteral("NOPE")), esc::EDatabaseError);
    // A refused name leaves the index as it was.
    EXPECT_EQ(cds.indexFieldNames(), QStringLiteral("PESO"));
}

TEST(ClientDataSet, NullsLastIndexPutsEmptyKeysAfterEveryValue)
{
    ClientDataSet cds;
    cds.setIndexFieldNames(QStringLiteral("QUEBRA;SEQ"));
    cds.setIndexNullsLast(true);
    cds.openWith(sample());
    EXPECT_EQ(names(cds), (QStringList{"a1", "a2", "b1", "b1 again", "null"}));
    // An edited row takes its place by the same rule; switching back re-sorts the open dataset.
    cds.moveTo(0);
    cds.edit();
    // Row 0 is a1, with key (1,1), which becomes (null,1). It goes behind the rows that have a
    // QUEBRA but ahead of the row named null, whose key is (null,9): among equal nulls the next
    // field decides.
    cds.setValue(0, QVariant());
    cds.post();
    EXPECT_EQ(names(cds), (QStringList{"a2", "b1", "b1 again", "a1", "null"}));
    cds.setIndexNullsLast(false);
    EXPECT_EQ(names(cds), (QStringList{"a1", "null", "a2", "b1", "b1 again"}));
}

TEST(ClientDataSet, UnknownIndexFieldFailsTheOpenAndLeavesItClosed)
{
    ClientDataSet cds;
    // A closed dataset has no fields to check the name against, so the mistake comes out at the
    // open, which must then take back the fields it had begun to set up.
    cds.setIndexFieldNames(QStringLiteral("NOPE"));
    EXPECT_THROW(cds.openWith(sample()), esc::EDatabaseError);
    EXPECT_FALSE(cds.active());
    EXPECT_EQ(cds.fieldCount(), 0);
}

TEST(ClientDataSet, CursorEofBof)
{
    ClientDataSet cds;
    cds.openWith(sample());
    EXPECT_EQ(cds.recNo(), 0);
    EXPECT_TRUE(cds.bof());
    EXPECT_FALSE(cds.eof());
    cds.prior();
    EXPECT_TRUE(cds.bof());
    EXPECT_EQ(cds.recNo(), 0);
    cds.last();
    EXPECT_EQ(cds.recNo(), 4);
    // last() sets eof at once, with the cursor still on row 4. Reaching the last row through
    // next() must not, or a loop such as the one in names() would leave that row out.
    EXPECT_TRUE(cds.eof());
    cds.prior();
    EXPECT_FALSE(cds.eof());
    EXPECT_EQ(cds.recNo(), 3);
    cds.next();
    // The first next() goes from row 3 to row 4; the second finds no further row, sets eof and
    // stays on 4.
    cds.next();
    EXPECT_TRUE(cds.eof());
    EXPECT_EQ(cds.recNo(), 4);
    // A position past the end is brought back to the last row and raises no error.
    cds.moveTo(99);
    EXPECT_EQ(cds.recNo(), 4);

    ClientDataSet empty;
    // One column and no rows: both ends are true at once and recNo is -1. The field still exists
    // and reads as null, but there is no row to edit.
    empty.openWith(ResultSet{{{QStringLiteral("A"), DataType::Int32}}, {}});
    EXPECT_TRUE(empty.eof());
    EXPECT_TRUE(empty.bof());
    EXPECT_EQ(empty.recNo(), -1);
    EXPECT_TRUE(empty.fieldByName(QStringLiteral("a")).isNull());
    EXPECT_THROW(empty.edit(), esc::EDatabaseError);
}

TEST(ClientDataSet, BookmarksSurviveResorting)
{
    ClientDataSet cds;
    cds.openWith(sample());
    cds.moveTo(3); // "a1"
    // A bookmark stands for the row, not its position: a1 is at 3 as read, and at 0 once sorted by
    // NOME.
    const ClientDataSet::Bookmark b = cds.bookmark();
    cds.setIndexFieldNames(QStringLiteral("NOME"));
    EXPECT_EQ(cds.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("a1")) << "the sort keeps the current row";
    cds.last();
    cds.gotoBookmark(b);
    EXPECT_EQ(cds.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("a1"));
    EXPECT_THROW(cds.gotoBookmark(1000), esc::EDatabaseError);
}

TEST(ClientDataSet, FieldsByNameAndTypedAccess)
{
    ClientDataSet cds;
    cds.openWith(sample());
    // Compares addresses: both lookups, whatever the case, must hand out the same Field object, so
    // a reference kept by a caller follows the cursor.
    EXPECT_EQ(&cds.fieldByName(QStringLiteral("seq")), cds.findField(QStringLiteral("SEQ")));
    try {
        cds.fieldByName(QStringLiteral("XYZ"));
        FAIL();
    } catch (const esc::EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("O campo \"XYZ\" não existe nos dados lidos."));
    }
    const Field& peso = cds.fieldByName(QStringLiteral("PESO"));
    EXPECT_EQ(peso.asString(), QStringLiteral("30"));
    EXPECT_EQ(peso.asInteger(), 30);
    // This time is exactly midnight, so just the date is shown; the 08:30 of a1 below brings the
    // time with it.
    EXPECT_EQ(cds.fieldByName(QStringLiteral("DIA")).asDisplayText(), QStringLiteral("01/05/2024"));
    cds.next(); // a2: nulls
    EXPECT_EQ(cds.fieldByName(QStringLiteral("DIA")).asDateTime(), QDateTime());
    cds.next(); // null row
    // The typed readers turn a null into 0, 0.0 or an empty text. A caller who must tell null from
    // zero has to ask isNull.
    EXPECT_EQ(cds.fieldByName(QStringLiteral("QUEBRA")).asInteger(), 0);
    EXPECT_EQ(cds.fieldByName(QStringLiteral("PESO")).asFloat(), 0.0);
    EXPECT_EQ(cds.fieldByName(QStringLiteral("PESO")).asString(), QString());
    cds.next(); // a1
    EXPECT_EQ(cds.fieldByName(QStringLiteral("DIA")).asDisplayText(), QStringLiteral("02/05/2024 08:30:00"));
}

TEST(FieldValues, ConversionsByTargetType)
{
    // A date without a time becomes midnight, and the .5 of a second in the next case becomes 500
    // ms.
    EXPECT_EQ(convertValue(QStringLiteral("2024-05-01"), DataType::DateTimeStamp), QVariant(QDateTime(QDate(2024, 5, 1), QTime(0, 0))));
    EXPECT_EQ(convertValue(QStringLiteral("2024-05-01T10:11:12.5"), DataType::DateTime), QVariant(QDateTime(QDate(2024, 5, 1), QTime(10, 11, 12, 500))));
    EXPECT_EQ(convertValue(qlonglong(12), DataType::Int16).typeId(), QMetaType::Int);
    EXPECT_EQ(convertValue(qlonglong(12), DataType::Double), QVariant(12.0));
    // With a scale of 0 a BCD value is held as a 64-bit integer, not as a double.
    EXPECT_EQ(convertValue(12.0, DataType::BCD, 0), QVariant(qlonglong(12)));
    EXPECT_EQ(convertValue(30.0, DataType::String), QVariant(QStringLiteral("30")));
    EXPECT_TRUE(convertValue(QVariant(), DataType::Int32).isNull());
    EXPECT_THROW(convertValue(QStringLiteral("abc"), DataType::Int32), esc::EConvertError);
    EXPECT_THROW(convertValue(QStringLiteral("2024-02-30"), DataType::DateTime), esc::EConvertError);
    // 2 to the power 40 does not fit 32 bits; the conversion must throw, not drop the upper bits.
    EXPECT_THROW(convertValue(qlonglong(1) << 40, DataType::Int32), esc::EConvertError);
    const esc::FormatSettings& fs = esc::FormatSettings::global();
    // The separators are taken from the global settings, so the expected text holds under whatever
    // locale the test runs in.
    EXPECT_EQ(displayTextOf(-1234.5, DataType::Double, QStringLiteral("#,##0.00")),
              QStringLiteral("-1") + fs.thousandSeparator + QStringLiteral("234") + fs.decimalSeparator + QStringLiteral("50"));
    EXPECT_EQ(displayTextOf(7, DataType::Int32, QStringLiteral("0.0")), QStringLiteral("7") + fs.decimalSeparator + QStringLiteral("0"));
}

TEST(ClientDataSet, EditPostCancelInMemory)
{
    ClientDataSet cds;
    cds.setIndexFieldNames(QStringLiteral("QUEBRA;SEQ"));
    cds.openWith(sample());
    QSignalSpy changed(&cds, &ClientDataSet::rowChanged);
    // The reference is used through edits, posts and a re-sort: fields belong to the open dataset,
    // not to a row.
    Field& sel = cds.fieldByName(QStringLiteral("SEL"));
    EXPECT_THROW(sel.setValue(1), esc::EDatabaseError);

    cds.moveTo(1); // a1
    cds.edit();
    sel.setValue(QStringLiteral("1"));
    EXPECT_EQ(sel.asInteger(), 1);
    // During an edit the field shows the new value while the row keeps the old one, which is what
    // lets cancel simply drop it.
    EXPECT_EQ(cds.value(1, sel.index()).toInt(), 0) << "the row changes only at post";
    cds.cancel();
    EXPECT_EQ(sel.asInteger(), 0);

    cds.edit();
    sel.setValue(1);
    cds.post();
    EXPECT_EQ(cds.value(1, sel.index()).toInt(), 1);
    EXPECT_GE(changed.count(), 1);

    // Editing a key moves the row to its place; the cursor follows it.
    cds.edit();
    // The key goes from (1,1) to (3,1), past both rows with QUEBRA 2, so a1 moves from row 1 to
    // row 4, the last.
    cds.fieldByName(QStringLiteral("QUEBRA")).setValue(3);
    cds.post();
    EXPECT_EQ(cds.recNo(), 4);
    EXPECT_EQ(cds.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("a1"));

    // Moving while editing posts the edit first.
    cds.first();
    cds.edit();
    sel.setValue(1);
    // Leaving the row must save the edit, not lose it; the 1 is then read from row 0, where the
    // cursor no longer is.
    cds.next();
    EXPECT_FALSE(cds.editing());
    EXPECT_EQ(cds.value(0, sel.index()).toInt(), 1);
}

TEST(ClientDataSet, OpenThroughProviderAndFailedOpenStaysClosed)
{
    const datatest::PlantFile plant(
        QStringLiteral("create table main.t(a NUMBER(4), b VARCHAR2(5)); insert into main.t values (2,'x'),(1,'y');"));
    Connection conn;
    datatest::configure(conn, plant.path());
    Query q(&conn);
    // Query, provider and dataset each use the one declared before, so they are destroyed in the
    // right order, the dataset first and the connection last.
    DataSetProvider dsp(&q, QStringLiteral("dsp"));
    ClientDataSet cds(QStringLiteral("cds"));
    cds.setProvider(&dsp);
    cds.setIndexFieldNames(QStringLiteral("A"));
    int afterOpen = 0;
    // Adding up the record count checks two things at once: 2 means one call with both rows
    // already loaded, 0 no call or one too early, 4 a second call.
    cds.afterOpen = [&](ClientDataSet& d) { afterOpen += d.recordCount(); };
    QSignalSpy opened(&cds, &ClientDataSet::opened);

    q.setSqlText(QStringLiteral("select * from missing_table"));
    EXPECT_THROW(cds.open(), esc::EDatabaseError);
    EXPECT_FALSE(cds.active());
    EXPECT_EQ(afterOpen, 0);

    q.setSqlText(QStringLiteral("select * from t"));
    cds.open();
    EXPECT_TRUE(cds.active());
    EXPECT_EQ(afterOpen, 2);
    // The open that failed must not have been announced, so the count is 1 after two attempts.
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(cds.fieldByName(QStringLiteral("B")).asString(), QStringLiteral("y"));
    cds.close();
    EXPECT_FALSE(cds.active());
    EXPECT_EQ(cds.findField(QStringLiteral("B")), nullptr);
}

TEST(DataSetModel, ShowsTheDatasetAndEditsThroughIt)
{
    ClientDataSet cds;
    DataSetModel model(&cds);
    // Watches that the view is told to start over once for the open and once for the close;
    // setting an index on a closed dataset must not add to that.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    EXPECT_EQ(model.rowCount(), 0);
    cds.setIndexFieldNames(QStringLiteral("QUEBRA;SEQ"));
    cds.openWith(sample());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("NOME"));
    // Model rows follow the sorted order: null, a1, a2, b1, b1 again. Row 1 is therefore a1 and
    // row 3 is b1.
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("a1"));
    EXPECT_EQ(model.data(model.index(1, 4)).toString(), QStringLiteral("02/05/2024 08:30:00"));
    EXPECT_EQ(model.data(model.index(3, 4)).toString(), QStringLiteral("01/05/2024"));
    EXPECT_EQ(model.data(model.index(3, 3)).toString(), QStringLiteral("30"));

    model.setEditableColumns({5});
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("z")));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // One call does a whole edit: it moves the cursor to row 2, sets the value and posts it. The
    // view has to hear of it once, for that row.
    EXPECT_TRUE(model.setData(model.index(2, 5), 1));
    EXPECT_EQ(cds.value(2, 5).toInt(), 1);
    EXPECT_EQ(cds.recNo(), 2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
    // Text that is no number is refused with false, and the edit begun for it must be dropped;
    // otherwise the next move of the cursor would try to post it.
    EXPECT_FALSE(model.setData(model.index(2, 5), QStringLiteral("not a number")));
    EXPECT_FALSE(cds.editing());

    cds.close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(reset.count(), 2);
}

} // namespace
