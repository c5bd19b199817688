#pragma once
// The floors' rows held as a report's dataset holds them in production: every row fetched into a
// ClientDataSet (typed QVariant cells, whole numbers as 64-bit integers, texts as QString) and
// read through its report pipeline, the field looked up by name at every value. Needs
// escala_report_data.
#include "common/floor_report.h"
#include "platform/data/clientdataset.h"
#include "platform/report/clientdatasetpipeline.h"

#include <memory>

namespace esc::bench {

class DataSetRows : public ClientDataSetPipeline {
public:
    explicit DataSetRows(const QString& csv) : ClientDataSetPipeline(nullptr, QStringLiteral("rows")) {
        esc::data::ResultSet rs;
        for (int i = 0; i < 11; ++i)
            rs.columns.push_back({QLatin1String(kFields[i]), kNumeric[i] ? esc::data::DataType::Int64 : esc::data::DataType::String});
        {
            CsvPipeline rows(csv);
            rs.rows.reserve(size_t(rows.recordCount()));
            for (rows.first(); !rows.eof(); rows.next()) {
                std::vector<QVariant> row(11);
                for (int i = 0; i < 11; ++i)
                    row[size_t(i)] = rows.value(QLatin1String(kFields[i]));
                rs.rows.push_back(std::move(row));
            }
        }
        ds_.openWith(std::move(rs));
        setDataSet(&ds_);
    }

private:
    esc::data::ClientDataSet ds_;
};

inline std::unique_ptr<Pipeline> readRowsAsDataSet(const QString& path) { return std::make_unique<DataSetRows>(path); }

} // namespace esc::bench
