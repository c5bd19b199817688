/*
 * Serves rows held in memory through a cursor, looking up a field's column once per spelling and
 * remembering the result.
 */
#include "platform/report/pipeline.h"

namespace esc::report {

MemoryPipeline::MemoryPipeline(QStringList fields, std::vector<std::vector<QVariant>> rows)
    : fields_(std::move(fields)), rows_(std::move(rows)) {}

void MemoryPipeline::setData(QStringList fields, std::vector<std::vector<QVariant>> rows) {
    fields_ = std::move(fields);
    rows_ = std::move(rows);
    cur_ = 0;
    // The remembered column numbers belong to the old field list and would pick wrong values from
    // the new rows.
    columnOf_.clear();
}

void MemoryPipeline::addRow(std::vector<QVariant> row) { rows_.push_back(std::move(row)); }

QVariant MemoryPipeline::value(const QString& field) const {
    if (eof())
        return {};
    auto it = columnOf_.constFind(field);
    if (it == columnOf_.constEnd()) {
        int found = -1;
        // The first match wins among duplicate names; -1 is remembered too, so an absent field
        // isn't searched again.
        for (int i = 0; i < fields_.size() && found < 0; ++i)
            if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
                found = i;
        it = columnOf_.insert(field, found);
    }
    const int col = *it;
    if (col < 0)
        return {};
    const auto& row = rows_[size_t(cur_)];
    return col < int(row.size()) ? row[size_t(col)] : QVariant();
}

} // namespace esc::report
