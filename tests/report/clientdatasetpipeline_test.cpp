/*
 * Checks that a pipeline reads a client dataset as it stands at the moment of the call, whether
 * closed, sorted by an index or opened again with other columns. One test runs a whole report over
 * the dataset and compares the printed text. The other reads values straight from a pipeline that
 * stays in place while the dataset's content is replaced beneath it.
 */
#include "platform/data/clientdataset.h"
#include "platform/report/clientdatasetpipeline.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"

#include <gtest/gtest.h>

using namespace esc::report;
using esc::data::ClientDataSet;

namespace {

// The rows are stored out of SEQUENCIA order, so a report that ignored the index would print Bruno
// first.
esc::data::ResultSet resultSet() {
    esc::data::ResultSet rs;
    esc::data::ColumnInfo seq{"SEQUENCIA", esc::data::DataType::Int32};
    esc::data::ColumnInfo name{"PECUARISTA", esc::data::DataType::String};
    rs.columns = {seq, name};
    rs.rows = {{2, "Bruno"}, {1, "Ana"}, {3, "Carla"}};
    return rs;
}

TEST(ClientDataSetPipeline, ReadsRowsInIndexOrderAndEmptyWhenClosed) {
    ClientDataSet ds("cds");
    ClientDataSetPipeline p(&ds);
    p.first();
    EXPECT_TRUE(p.eof()); // closed reads as empty
    EXPECT_EQ(p.recordCount(), 0);

    ds.setIndexFieldNames("SEQUENCIA");
    ds.openWith(resultSet());
    Report r("r");
    r.setPipeline(&p);
    auto& t = r.setDetailBand("d", Um(5000)).add<DBText>("name");
    t.setBounds(Um(0), Um(0), Um(50000), Um(4000));
    t.field = "pecuarista"; // names match without regard to case
    Generator g(r);
    g.generateAll();
    ASSERT_EQ(g.pageCount(), 1);
    EXPECT_EQ(g.page(0)->textOf("name"), "Ana\nBruno\nCarla");
    EXPECT_EQ(p.recordCount(), 3);
    // An unknown field gives an invalid value instead of raising an error.
    EXPECT_FALSE(p.value("NOPE").isValid());
}

// A field read by name keeps its value when the dataset is opened again with other columns or
// in another order, with or without the report starting over.
TEST(ClientDataSetPipeline, FieldsFollowTheDataSetOpenedAgain) {
    ClientDataSet ds("cds");
    ClientDataSetPipeline p(&ds);
    ds.openWith(resultSet());
    p.first();
    // No index is set in this test, so the first stored row is current.
    EXPECT_EQ(p.value("PECUARISTA").toString(), "Bruno");
    EXPECT_EQ(p.value("sequencia").toInt(), 2);

    esc::data::ResultSet swapped;
    swapped.columns = {{"PECUARISTA", esc::data::DataType::String}, {"GRANJA", esc::data::DataType::String},
                       {"SEQUENCIA", esc::data::DataType::Int32}};
    swapped.rows = {{"Davi", "Sol", 7}};
    ds.openWith(swapped);
    // There is no first() after reopening. SEQUENCIA has moved from column 0 to 2, so a column
    // position remembered from before would read "Davi" for it.
    EXPECT_EQ(p.value("PECUARISTA").toString(), "Davi");
    EXPECT_EQ(p.value("sequencia").toInt(), 7);
    EXPECT_EQ(p.value("granja").toString(), "Sol");

    esc::data::ResultSet fewer;
    fewer.columns = {{"SEQUENCIA", esc::data::DataType::Int32}};
    fewer.rows = {{9}};
    ds.openWith(fewer);
    EXPECT_FALSE(p.value("GRANJA").isValid());
    EXPECT_FALSE(p.value("PECUARISTA").isValid());
    EXPECT_EQ(p.value("SEQUENCIA").toInt(), 9);
    p.first();
    EXPECT_EQ(p.value("SEQUENCIA").toInt(), 9);
}

} // namespace
