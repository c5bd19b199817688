/*
 * Builds a report's layout tree and searches it by name. Ownership runs downwards through
 * unique_ptr (report to bands and groups, container to items, sub-report to child report), while
 * raw back-pointers set at construction or insertion lead upwards. The order given by bands() is
 * the one look-ups follow; they descend through regions and into child reports, which search
 * themselves the same way. The find functions return null for an unknown name, where band()
 * throws.
 */
#include "platform/report/model.h"
#include "platform/common/errors.h"

namespace esc::report {

// ---- page setup

namespace {
QPageSize::PageSizeId pageId(PaperSize p) {
    switch (p) {
    case PaperSize::A3: return QPageSize::A3;
    case PaperSize::A5: return QPageSize::A5;
    case PaperSize::Letter: return QPageSize::Letter;
    case PaperSize::Legal: return QPageSize::Legal;
    // A4 leaves the switch to share the final return with values outside the enum.
    case PaperSize::A4: break;
    }
    return QPageSize::A4;
}
} // namespace

QPageSize PageSetup::qPageSize() const { return QPageSize(pageId(paper)); }

Um PageSetup::paperWidth() const {
    // Qt gives the portrait size here, so landscape swaps the sides: A4, 210 x 297 mm, is 297 wide
    // and 210 high.
    const QSizeF s = qPageSize().size(QPageSize::Millimeter);
    return Um::fromMm(orientation == Orientation::Landscape ? s.height() : s.width());
}

Um PageSetup::paperHeight() const {
    const QSizeF s = qPageSize().size(QPageSize::Millimeter);
    return Um::fromMm(orientation == Orientation::Landscape ? s.width() : s.height());
}

QPageLayout PageSetup::qPageLayout() const {
    // The size goes in unswapped, because QPageLayout applies the orientation itself.
    return QPageLayout(qPageSize(),
                       orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// ---- items and containers

Band* Item::band() const { return parent_ ? parent_->band() : nullptr; }

// Null while the item, or the outermost region around it, is not yet in a band.
Report* Item::report() const {
    Band* b = band();
    return b ? b->report() : nullptr;
}

void Container::adopt(std::unique_ptr<Item> item) {
    // Set before the move, which leaves `item` null.
    item->parent_ = this;
    items_.push_back(std::move(item));
}

// The band names are built from `name_`, since the parameter has been moved from by then; this
// relies on `name_` being declared before `header_` and `footer_`.
Group::Group(Report* report, QString name, QString field)
    : breakField(std::move(field)), name_(std::move(name)),
      header_(std::make_unique<Band>(report, BandType::GroupHeader, name_ + QStringLiteral("Header"), Um(0))),
      footer_(std::make_unique<Band>(report, BandType::GroupFooter, name_ + QStringLiteral("Footer"), Um(0))) {}

SubReport::SubReport(QString name) : Item(std::move(name)), child_(std::make_unique<Report>(this->name() + QStringLiteral("Child"))) {
    child_->owner_ = this;
}

// ---- report

Report::Report(QString name) : name_(std::move(name)) {}
Report::~Report() = default;

Band& Report::makeBand(std::unique_ptr<Band>& slot, BandType type, const QString& name, Um height) {
    // A filled slot is never replaced, so references returned earlier stay valid for the report's
    // life.
    if (slot)
        throw esc::Exception(QStringLiteral("A banda %1 do relatório já existe.").arg(name));
    slot = std::make_unique<Band>(this, type, name, height);
    return *slot;
}

Band& Report::setTitleBand(const QString& n, Um h) { return makeBand(title_, BandType::Title, n, h); }
Band& Report::setHeaderBand(const QString& n, Um h) { return makeBand(header_, BandType::PageHeader, n, h); }
Band& Report::setDetailBand(const QString& n, Um h) { return makeBand(detail_, BandType::Detail, n, h); }
Band& Report::setSummaryBand(const QString& n, Um h) { return makeBand(summary_, BandType::Summary, n, h); }
Band& Report::setFooterBand(const QString& n, Um h) { return makeBand(footer_, BandType::PageFooter, n, h); }

Group& Report::addGroup(const QString& name, const QString& breakField) {
    // Each group has its own allocation, so references to earlier groups survive the vector's
    // growth.
    groups_.push_back(std::make_unique<Group>(this, name, breakField));
    return *groups_.back();
}

std::vector<Band*> Report::bands() const {
    std::vector<Band*> out;
    auto push = [&](Band* b) { if (b) out.push_back(b); };
    push(title_.get());
    push(header_.get());
    for (const auto& g : groups_)
        push(&g->header());
    push(detail_.get());
    // With groups A then B, the headers come as A, B and the footers as B, A, so the blocks nest.
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
        push(&(*it)->footer());
    push(summary_.get());
    push(footer_.get());
    return out;
}

namespace {
// Depth first, an item before its contents; with duplicate names the first one met wins.
Item* findIn(const Container& c, const QString& name) {
    for (const auto& it : c.items()) {
        if (it->name() == name)
            return it.get();
        if (it->kind() == ItemKind::Region) {
            if (Item* f = findIn(static_cast<const Region&>(*it), name))
                return f;
        } else if (it->kind() == ItemKind::SubReport) {
            if (Item* f = static_cast<const SubReport&>(*it).childReport().findItem(name))
                return f;
        }
    }
    return nullptr;
}

// Items are not bands, so no name is compared here: regions are only passed through to reach
// sub-reports.
Band* findBandIn(const Container& c, const QString& name) {
    for (const auto& it : c.items()) {
        if (it->kind() == ItemKind::Region) {
            if (Band* b = findBandIn(static_cast<const Region&>(*it), name))
                return b;
        } else if (it->kind() == ItemKind::SubReport) {
            if (Band* b = static_cast<const SubReport&>(*it).childReport().findBand(name))
                return b;
        }
    }
    return nullptr;
}
} // namespace

Item* Report::findItem(const QString& name) const {
    for (Band* b : bands())
        if (Item* f = findIn(*b, name))
            return f;
    return nullptr;
}

// Two passes, so that a band of this report wins over a namesake in a sub-report, even one held by
// an earlier band.
Band* Report::findBand(const QString& name) const {
    for (Band* b : bands())
        if (b->name() == name)
            return b;
    for (Band* b : bands())
        if (Band* f = findBandIn(*b, name))
            return f;
    return nullptr;
}

Band& Report::band(const QString& name) const {
    if (Band* b = findBand(name))
        return *b;
    throw esc::Exception(QStringLiteral("A banda %1 do relatório não existe.").arg(name));
}

// Also reached from item<T>() when the name exists but the type differs. It must not return, as
// item<T>() has no value to give after the call.
void Report::throwMissing(const QString& name) const {
    throw esc::Exception(QStringLiteral("O item %1 do relatório não existe.").arg(name));
}

} // namespace esc::report
