#pragma once
// Running sums: the totals of a report's DBCalc items, each the sum of its field over every row
// its report has read so far (no reset by groups or pages). A sub-report's sums start again each
// time the sub-report is laid out.
#include <QHash>
#include <vector>

namespace esc::report {

class DBCalc;
class Report;

class RunningSums {
public:
    // Sets the sums of `report`'s own items to zero, and those of its sub-reports.
    void reset(const Report& report);
    // Adds the current row of `report`'s pipeline (or of an item's own pipeline) to the sums of the
    // items in `report`'s own bands.
    void addRow(const Report& report);
    double value(const DBCalc& calc) const { return sums_.value(&calc, 0.0); }

private:
    const std::vector<const DBCalc*>& calcsOf(const Report& report);
    QHash<const DBCalc*, double> sums_;
    QHash<const Report*, std::vector<const DBCalc*>> calcs_;
};

} // namespace esc::report
