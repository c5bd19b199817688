#include "platform/report/pipeline.h"

namespace esc::report {

MemoryPipeline::MemoryPipeline(QStringList fields, std::vector<std::vector<QVariant>> rows)
    : fields_(std::move(fields)), rows_(std::move(rows)) {}

void MemoryPipeline::setData(QStringList fields, std::vector<std::vector<QVariant>> rows) {
    fields_ = std::move(fields);
    rows_ = std::move(rows);
    cur_ = 0;
}

void MemoryPipeline::addRow(std::vector<QVariant> row) { rows_.push_back(std::move(row)); }

QVariant MemoryPipeline::value(const QString& field) const {
    if (eof())
        return {};
    int col = -1;
    for (int i = 0; i < fields_.size() && col < 0; ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
            col = i;
    if (col < 0)
        return {};
    const auto& row = rows_[size_t(cur_)];
    return col < int(row.size()) ? row[size_t(col)] : QVariant();
}

} // namespace esc::report
