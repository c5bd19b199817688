/*
 * Turns report items into the text they show. collectPageFields() must run before snapshot(),
 * which copies the values of the fields it noted from the current row. setSource() then says which
 * report the items belong to and whether such a copy stands in for the live row, and text() and
 * memoText() read their fields through fieldValue() under that choice. Blank repeats depend on the
 * text last returned for an item, so the order of calls to text() matters.
 */
#include "platform/report/rowvalues.h"
#include "platform/common/formatsettings.h"
#include "platform/report/format.h"
#include "platform/report/model.h"
#include "platform/report/pipeline.h"
#include "platform/report/runningsums.h"

#include <QDateTime>

namespace esc::report {

namespace {

// Fields of `main` that the data items of a container read.
void collectFields(const Container& container, const Pipeline* main, QStringList& out) {
    for (const auto& item : container.items()) {
        const QString* field = nullptr;
        const Pipeline* own = nullptr;
        if (item->kind() == ItemKind::DBText) {
            const auto& t = static_cast<const DBText&>(*item);
            field = &t.field;
            own = t.pipeline;
        } else if (item->kind() == ItemKind::DBMemo) {
            const auto& m = static_cast<const DBMemo&>(*item);
            field = &m.field;
            own = m.pipeline;
        } else if (item->kind() == ItemKind::Region) {
            // Regions are containers themselves, so their fields join the same list.
            collectFields(static_cast<const Region&>(*item), main, out);
        }
        // An item without a pipeline of its own reads the main one; fields of other pipelines stay
        // out, as fieldValue() never looks for them in a snapshot.
        if (field && (!own || own == main) && !out.contains(*field))
            out << *field;
    }
}

} // namespace

RowValues::RowValues(const Report& report, const RunningSums& sums, std::function<int()> pageNumber)
    : report_(report), sums_(sums), pageNumber_(std::move(pageNumber)) {}

void RowValues::collectPageFields() {
    pageFields_.clear();
    // The last snapshot was built for the old field list and mustn't be compared with the new one.
    lastSnapshot_.reset();
    for (const Band* band : {report_.headerBand(), report_.footerBand(), report_.titleBand()})
        if (band)
            collectFields(*band, report_.pipeline(), pageFields_);
}

RowSnapshot RowValues::snapshot() {
    Pipeline* pipeline = report_.pipeline();
    if (pageFields_.isEmpty() || !pipeline)
        return {};
    scratch_.clear();
    for (const QString& f : pageFields_)
        scratch_.push_back(pipeline->value(f));
    // Compared before a new hash is built: if rows 1 to 50 show the same customer in the header,
    // they all share one snapshot, and only a changed value allocates another.
    if (lastSnapshot_) {
        qsizetype i = 0;
        for (; i < pageFields_.size(); ++i) {
            auto it = lastSnapshot_->constFind(pageFields_[i]);
            if (it == lastSnapshot_->constEnd() || *it != scratch_[size_t(i)])
                break;
        }
        if (i == pageFields_.size())
            return lastSnapshot_;
    }
    auto values = std::make_shared<QHash<QString, QVariant>>();
    for (qsizetype i = 0; i < pageFields_.size(); ++i)
        values->insert(pageFields_[i], scratch_[size_t(i)]);
    lastSnapshot_ = values;
    return values;
}

void RowValues::setSource(const Report& owner, RowSnapshot row) {
    // Only the address is kept, so `owner` must outlive the layout of its items.
    owner_ = &owner;
    row_ = std::move(row);
}

QVariant RowValues::fieldValue(Pipeline* own, const QString& field) const {
    Pipeline* pipeline = own ? own : (owner_ ? owner_->pipeline() : nullptr);
    // The snapshot holds only the main report's pipeline. Items of a sub-report's child, or with
    // another pipeline, read live values even while a row is set.
    if (row_ && owner_ == &report_ && (!own || own == report_.pipeline())) {
        auto it = row_->constFind(field);
        if (it != row_->constEnd())
            return *it;
    }
    // Also reached when the snapshot lacks the field: the live row answers then.
    return pipeline ? pipeline->value(field) : QVariant();
}

QString RowValues::text(const TextItem& item) {
    switch (item.kind()) {
    case ItemKind::Label:
        return static_cast<const Label&>(item).caption;
    case ItemKind::DBText: {
        const auto& d = static_cast<const DBText&>(item);
        QString s = displayText(fieldValue(d.pipeline, d.field), d.displayFormat);
        if (d.suppressRepeated) {
            auto it = previous_.find(&d);
            const bool same = it != previous_.end() && *it == s;
            // Stored even when the value is shown, so the values A, A, B come out as A, blank, B.
            // A second call for the same row would therefore return blank.
            previous_.insert(&d, s);
            if (same)
                return {};
        }
        return s;
    }
    case ItemKind::DBCalc: {
        // The sum is whatever RunningSums holds at this moment, so rows must be added before the
        // item is laid out if they are to count.
        const auto& d = static_cast<const DBCalc&>(item);
        const double sum = sums_.value(d);
        return d.displayFormat.isEmpty() ? displayText(QVariant(sum), {}) : formatNumber(sum, d.displayFormat);
    }
    case ItemKind::SystemVariable: {
        const auto& s = static_cast<const SystemVariable&>(item);
        const QDateTime now = QDateTime::currentDateTime();
        const auto& settings = esc::FormatSettings::global();
        switch (s.variable) {
        case SystemVar::PageNo: {
            // Asked for at each call, since the page number changes while the same item is laid
            // out again.
            const int page = pageNumber_();
            return s.displayFormat.isEmpty() ? QString::number(page) : formatNumber(page, s.displayFormat);
        }
        case SystemVar::DateTime:
            return s.displayFormat.isEmpty() ? settings.dateTimeToString(now) : formatDateTime(now, s.displayFormat);
        case SystemVar::Date:
            return s.displayFormat.isEmpty() ? settings.dateToString(now.date()) : formatDateTime(now, s.displayFormat);
        case SystemVar::Time:
            return s.displayFormat.isEmpty() ? now.time().toString(QStringLiteral("hh:mm:ss")) : formatDateTime(now, s.displayFormat);
        }
        return {};
    }
    default:
        return {};
    }
}

QString RowValues::memoText(const MemoItem& item) {
    if (item.kind() == ItemKind::Memo)
        return static_cast<const Memo&>(item).text;
    // Anything but a Memo is taken to be a DBMemo without a check; callers must pass no other
    // kind.
    const auto& memo = static_cast<const DBMemo&>(item);
    return displayText(fieldValue(memo.pipeline, memo.field), {});
}

} // namespace esc::report
