/*
 * Keeps one total per DBCalc item, keyed by the item's address. reset() clears the totals of a
 * report and, recursively, of its sub-reports; addRow() then adds one row to the report's own
 * items only, so each sub-report needs its own calls.
 */
#include "platform/report/runningsums.h"
#include "platform/report/model.h"
#include "platform/report/pipeline.h"

namespace esc::report {

namespace {

// DBCalc items of a container and its regions; sub-reports keep their own.
void collectCalcs(const Container& container, std::vector<const DBCalc*>& out) {
    for (const auto& item : container.items()) {
        if (item->kind() == ItemKind::DBCalc)
            out.push_back(static_cast<const DBCalc*>(item.get()));
        else if (item->kind() == ItemKind::Region)
            collectCalcs(static_cast<const Region&>(*item), out);
    }
}

void collectSubReports(const Container& container, std::vector<const SubReport*>& out) {
    for (const auto& item : container.items()) {
        if (item->kind() == ItemKind::SubReport)
            out.push_back(static_cast<const SubReport*>(item.get()));
        else if (item->kind() == ItemKind::Region)
            collectSubReports(static_cast<const Region&>(*item), out);
    }
}

} // namespace

const std::vector<const DBCalc*>& RunningSums::calcsOf(const Report& report) {
    auto it = calcs_.find(&report);
    // Collected once per report and then kept: items added to its bands later aren't summed.
    if (it == calcs_.end()) {
        std::vector<const DBCalc*> list;
        for (const Band* band : report.bands())
            collectCalcs(*band, list);
        it = calcs_.insert(&report, std::move(list));
    }
    return *it;
}

void RunningSums::reset(const Report& report) {
    // Removing the entry is enough, as value() gives 0.0 for a missing one.
    for (const DBCalc* calc : calcsOf(report))
        sums_.remove(calc);
    std::vector<const SubReport*> subs;
    for (const Band* band : report.bands())
        collectSubReports(*band, subs);
    // Recursion waits until the loop over calcsOf() is done, because it may insert into calcs_ and
    // invalidate the list's reference.
    for (const SubReport* sub : subs)
        reset(sub->childReport());
}

void RunningSums::addRow(const Report& report) {
    for (const DBCalc* calc : calcsOf(report)) {
        Pipeline* pipeline = calc->pipeline ? calc->pipeline : report.pipeline();
        if (!pipeline)
            continue;
        const QVariant v = pipeline->value(calc->field);
        // A null value adds nothing.
        if (v.isValid() && !v.isNull())
            sums_[calc] += v.toDouble();
    }
}

} // namespace esc::report
