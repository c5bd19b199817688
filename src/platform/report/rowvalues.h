#pragma once
// The values items show while a report is generated: the fields of the current row (or, in the
// page header, footer and title, of the row the page starts with), running sums, the page number
// and the clock, a repeated value left out where an item asks for it.
#include "platform/report/bandlayout.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <vector>

namespace esc::report {

class DBText;
class Pipeline;
class Report;
class RunningSums;

class RowValues : public ItemValues {
public:
    RowValues(const Report& report, const RunningSums& sums, std::function<int()> pageNumber);

    // Notes the fields of the main pipeline that the page header, footer and title show.
    void collectPageFields();
    // Those fields' values in the current row; consecutive rows with the same values share one.
    RowSnapshot snapshot();

    // Items laid out from now on belong to `owner` (the report or a sub-report's child); with a
    // `row`, the main pipeline's fields are read from it instead of the current row.
    void setSource(const Report& owner, RowSnapshot row);
    void dropRow() { row_.reset(); }

    QString text(const TextItem& item) override;
    QString memoText(const MemoItem& item) override;

private:
    QVariant fieldValue(Pipeline* own, const QString& field) const;

    const Report& report_;
    const RunningSums& sums_;
    std::function<int()> pageNumber_;
    const Report* owner_ = nullptr;
    RowSnapshot row_;
    QStringList pageFields_;
    RowSnapshot lastSnapshot_;
    std::vector<QVariant> scratch_;
    QHash<const DBText*, QString> previous_; // last value shown by items that leave repeats out
};

} // namespace esc::report
