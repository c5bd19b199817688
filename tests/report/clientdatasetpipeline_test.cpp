#include "platform/data/clientdataset.h"
#include "platform/report/clientdatasetpipeline.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"

#include <gtest/gtest.h>

using namespace esc::report;
using esc::data::ClientDataSet;

namespace {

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
    EXPECT_FALSE(p.value("NOPE").isValid());
}

} // namespace
