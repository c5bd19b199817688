#include "platform/report/generator.h"
#include "platform/report/bandlayout.h"
#include "platform/report/model.h"
#include "platform/report/paginator.h"
#include "platform/report/pipeline.h"
#include "platform/report/rowvalues.h"
#include "platform/report/runningsums.h"
#include "platform/report/textmeasure.h"

#include "platform/common/errors.h"

#include <deque>
#include <limits>
#include <mutex>

namespace esc::report {

namespace {

TextMeasurer& sharedMeasurer() {
    static TextMeasurer m;
    return m;
}

} // namespace

// Storage of the pages in flight, reused: a page's lists keep their capacity for the next page,
// so streaming a long report does not allocate and free a page's worth of memory per page. The
// last owner of a page (the device's thread, possibly) gives it back.
class PagePool {
public:
    std::unique_ptr<Page> take() {
        std::lock_guard lock(mu_);
        if (free_.empty())
            return std::make_unique<Page>();
        auto p = std::move(free_.back());
        free_.pop_back();
        return p;
    }

    static std::shared_ptr<const Page> share(const std::shared_ptr<PagePool>& pool, std::unique_ptr<Page> page) {
        return std::shared_ptr<const Page>(page.release(), [pool](const Page* p) { pool->give(const_cast<Page*>(p)); });
    }

private:
    static constexpr size_t kKept = 8;

    void give(Page* p) {
        std::unique_ptr<Page> page(p);
        page->rects.clear();
        page->images.clear();
        page->lines.clear();
        page->texts.clear();
        page->number = 0;
        std::lock_guard lock(mu_);
        if (free_.size() < kKept)
            free_.push_back(std::move(page));
    }

    std::mutex mu_;
    std::vector<std::unique_ptr<Page>> free_;
};

// One generation of a report: walks its rows, lays out each band with the band layout and hands
// the results to the pagination. Each step lays out a few rows, a group's block or the summary,
// so that the generator can stop as soon as the page asked for is complete.
class ReportGeneration final : public PageDecorations {
public:
    explicit ReportGeneration(Generator& generator)
        : generator_(generator), report_(generator.report()), measurer_(sharedMeasurer()),
          values_(report_, sums_, [this] { return pages_.pageNumber(); }), bands_(measurer_, values_),
          pages_(report_.pageSetup, *this, [pool = generator.pool_] { return pool->take(); },
                 [this](std::unique_ptr<Page> page) { generator_.addPage(PagePool::share(generator_.pool_, std::move(page))); }) {}

    bool done() const { return phase_ == Phase::Done; }

    // Runs the report's before-print and opens the first page (or adds the page of an empty report).
    void start() {
        pipeline_ = report_.pipeline();
        sums_.reset(report_);
        values_.collectPageFields();
        if (pipeline_)
            pipeline_->first();
        if (report_.beforePrint)
            report_.beforePrint();
        if (pipeline_)
            pipeline_->first();
        if (!pipeline_ || pipeline_->eof()) {
            if (report_.noDataBehavior == NoDataBehavior::BlankPage) {
                auto page = std::make_shared<Page>();
                page->number = 1;
                page->width = report_.pageSetup.paperWidth();
                page->height = report_.pageSetup.paperHeight();
                generator_.addPage(std::move(page));
            }
            phase_ = Phase::Done;
            return;
        }
        pages_.startPage(values_.snapshot());
    }

    void step() {
        if (phase_ == Phase::Summary) {
            layOutSummary();
            phase_ = Phase::Done;
        } else if (phase_ == Phase::Body) {
            if (pipeline_->eof())
                phase_ = Phase::Summary;
            else if (report_.groups().empty())
                layOutRows();
            else
                layOutGroupBlock();
        }
    }

private:
    enum class Phase { Body, Summary, Done };

    // A band's laid-out parts: the band itself, or, around a sub-report it holds, the part above,
    // the sub-report's bands (one block, kept together when the sub-report asks) and the part below.
    struct Section {
        std::vector<LaidOutBand> bands;
        bool keepTogether = false;
    };
    // A section of one band, moved in (a braced list would copy the band's operations).
    static Section sectionOf(LaidOutBand&& band) {
        Section s;
        s.bands.push_back(std::move(band));
        return s;
    }

    // The sections' bands in order, each marked with the row a page starting with it shows.
    static void appendBands(std::vector<Section>&& sections, const RowSnapshot& row, std::vector<LaidOutBand>& out) {
        for (Section& s : sections)
            for (LaidOutBand& band : s.bands) {
                band.row = row;
                out.push_back(std::move(band));
            }
    }
    static std::vector<LaidOutBand> bandsOf(std::vector<Section>&& sections, const RowSnapshot& row = {}) {
        std::vector<LaidOutBand> out;
        appendBands(std::move(sections), row, out);
        return out;
    }

    // ---- page decorations

    Um footerReserve() override {
        const Band* footer = report_.footerBand();
        return footer && footer->visible ? footer->height : Um(0);
    }

    std::vector<LaidOutBand> top(int, const RowSnapshot& row) override {
        std::vector<LaidOutBand> out;
        if (Band* header = report_.headerBand())
            out = bandsOf(layOut(*header, report_, row));
        if (!titleDone_) {
            titleDone_ = true;
            if (Band* title = report_.titleBand())
                appendBands(layOut(*title, report_, row), {}, out);
        }
        return out;
    }

    std::vector<LaidOutBand> bottom(int, const RowSnapshot& row) override {
        if (Band* footer = report_.footerBand())
            return bandsOf(layOut(*footer, report_, row));
        return {};
    }

    // ---- bands

    // Runs the band's before-print, then lays it out for `owner` (the report or a sub-report's
    // child); with `row`, the main pipeline's fields come from that row.
    std::vector<Section> layOut(const Band& band, const Report& owner, const RowSnapshot& row = {}) {
        std::vector<Section> out;
        if (!band.visible)
            return out;
        if (band.beforePrint)
            band.beforePrint();
        if (!band.visible) // the handler may hide it
            return out;
        values_.setSource(owner, row);
        const SubReport* sub = nullptr;
        for (const auto& item : band.items())
            if (item->visible && item->kind() == ItemKind::SubReport) {
                sub = static_cast<const SubReport*>(item.get());
                break;
            }
        if (!sub) {
            out.push_back(sectionOf(bands_.layout(band)));
            values_.dropRow();
            return out;
        }
        std::vector<const Item*> above, below;
        for (const auto& item : band.items())
            if (item.get() != sub)
                (item->top < sub->top ? above : below).push_back(item.get());
        out.push_back(sectionOf(bands_.layout(band, above, sub->top)));
        out.push_back(layOutSubReport(*sub));
        values_.setSource(owner, row);
        const Um shift = sub->top + sub->height;
        LaidOutBand rest = bands_.layout(band, below, max(Um(0), band.height - shift));
        for (PlacedOp& e : rest.ops) {
            translate(e.op, Um(0), -shift);
            e.top -= shift;
            e.bottom -= shift;
        }
        if (rest.height > Um(0) || !rest.ops.empty())
            out.push_back(sectionOf(std::move(rest)));
        values_.dropRow();
        return out;
    }

    // The child report's title, a detail band per row of its pipeline and its summary, from the
    // child's first row, its running sums started again.
    Section layOutSubReport(const SubReport& sub) {
        const Report& child = sub.childReport();
        Section section;
        section.keepTogether = sub.keepTogether;
        sums_.reset(child);
        auto add = [&](std::vector<Section>&& parts) { appendBands(std::move(parts), {}, section.bands); };
        if (child.beforePrint)
            child.beforePrint();
        if (Band* title = child.titleBand())
            add(layOut(*title, child));
        if (Pipeline* rows = child.pipeline()) {
            rows->first();
            while (!rows->eof()) {
                sums_.addRow(child);
                if (Band* detail = child.detailBand())
                    add(layOut(*detail, child));
                rows->next();
            }
        }
        if (Band* summary = child.summaryBand())
            add(layOut(*summary, child));
        return section;
    }

    // ---- steps

    // A report without groups: a few rows per step, each row's band placed on its own.
    void layOutRows() {
        for (int k = 0; k < 16 && !pipeline_->eof(); ++k) {
            const RowSnapshot row = values_.snapshot();
            sums_.addRow(report_);
            if (Band* detail = report_.detailBand())
                for (Section& section : layOut(*detail, report_))
                    for (LaidOutBand& band : section.bands) {
                        band.row = row;
                        pages_.place(std::move(band));
                    }
            pipeline_->next();
        }
    }

    std::vector<QVariant> breakValues() const {
        std::vector<QVariant> values;
        for (const auto& group : report_.groups())
            values.push_back(pipeline_->value(group->breakField));
        return values;
    }

    // The rows of one block of the innermost group, with the headers of the groups that start
    // there and the footers of those that end there, placed as one block.
    void layOutGroupBlock() {
        const auto& groups = report_.groups();
        const std::vector<QVariant> key = breakValues();
        // Groups from the outermost that changed start a header; the innermost always does.
        size_t changedFrom = 0;
        if (!lastBreak_.empty())
            while (changedFrom < key.size() && key[changedFrom] == lastBreak_[changedFrom])
                ++changedFrom;
        lastBreak_ = key;
        std::vector<LaidOutBand> block;
        bool keepTogether = false;
        const RowSnapshot first = values_.snapshot();
        // The first row's values are those just read, unless a header's handler ran in between.
        bool reread = false;
        for (size_t g = changedFrom; g < groups.size(); ++g) {
            keepTogether = keepTogether || groups[g]->keepTogether;
            reread = reread || bool(groups[g]->header().beforePrint);
            appendBands(layOut(groups[g]->header(), report_), first, block);
        }
        for (bool firstRow = true; !pipeline_->eof() && breakValues() == key; firstRow = false) {
            const RowSnapshot row = firstRow && !reread ? first : values_.snapshot();
            sums_.addRow(report_);
            if (Band* detail = report_.detailBand())
                appendBands(layOut(*detail, report_), row, block);
            pipeline_->next();
        }
        // Footers of the groups that end here, innermost first.
        size_t endFrom = 0;
        if (!pipeline_->eof()) {
            const std::vector<QVariant> next = breakValues();
            while (endFrom < key.size() && key[endFrom] == next[endFrom])
                ++endFrom;
        }
        for (size_t g = groups.size(); g-- > endFrom;)
            appendBands(layOut(groups[g]->footer(), report_), first, block);
        pages_.placeBlock(std::move(block), keepTogether);
    }

    // The summary after the last row, its sub-report kept together where asked; then the last
    // page's footer.
    void layOutSummary() {
        if (Band* summary = report_.summaryBand()) {
            const RowSnapshot row = pages_.pageRow();
            for (Section& section : layOut(*summary, report_)) {
                for (LaidOutBand& band : section.bands)
                    band.row = row;
                if (section.keepTogether) {
                    pages_.placeBlock(std::move(section.bands), true);
                } else {
                    for (LaidOutBand& band : section.bands)
                        pages_.place(std::move(band));
                }
            }
        }
        pages_.finishPage();
    }

    Generator& generator_;
    Report& report_;
    TextMeasurer& measurer_;
    RunningSums sums_;
    RowValues values_;
    BandLayout bands_;
    Paginator pages_;
    Phase phase_ = Phase::Body;
    Pipeline* pipeline_ = nullptr;
    bool titleDone_ = false;
    std::vector<QVariant> lastBreak_; // group values of the block laid out last
};

struct Generator::Packing {
    static constexpr size_t kUnpacked = 6;
    PageCodec codec;
    mutable std::deque<std::pair<int, std::shared_ptr<const Page>>> recent;

    void remember(int index, std::shared_ptr<const Page> p) const {
        recent.emplace_front(index, std::move(p));
        if (recent.size() > kUnpacked)
            recent.pop_back();
    }
};

Generator::Generator(Report& report, QObject* parent)
    : QObject(parent), report_(report), pool_(std::make_shared<PagePool>()) {}
Generator::~Generator() = default;

std::vector<FontSpec> Generator::fonts() const { return sharedMeasurer().fonts(); }
TextMeasurer& Generator::measurer() const { return sharedMeasurer(); }

void Generator::reset() {
    state_.reset();
    slots_.clear();
    packing_.reset();
    finished_ = false;
}

void Generator::addPage(std::shared_ptr<const Page> page) {
    Slot slot;
    const int index = int(slots_.size());
    if (store_ == PageStore::Compact) {
        if (!packing_)
            packing_ = std::make_unique<Packing>();
        slot.packed = packing_->codec.pack(*page);
        packing_->remember(index, std::move(page));
    } else {
        slot.page = std::move(page);
    }
    slots_.push_back(std::move(slot));
    emit pageAdded(index);
}

std::shared_ptr<const Page> Generator::page(int index) const {
    if (index < 0 || index >= pageCount())
        throw esc::Exception(QStringLiteral("A página %1 ainda não foi gerada.").arg(index + 1));
    const Slot& slot = slots_[size_t(index)];
    if (slot.page)
        return slot.page;
    if (slot.packed.isEmpty() || !packing_)
        throw esc::Exception(QStringLiteral("A página %1 não está mais disponível.").arg(index + 1));
    auto& recent = packing_->recent;
    for (auto it = recent.begin(); it != recent.end(); ++it)
        if (it->first == index) {
            auto p = it->second;
            recent.erase(it);
            packing_->remember(index, p);
            return p;
        }
    auto p = packing_->codec.unpack(slot.packed);
    TextMeasurer& m = sharedMeasurer();
    for (TextOp& t : p->texts)
        if (t.font >= 0 && size_t(t.font) < m.fonts().size())
            t.shaped = m.shape(t.font, t.text);
    packing_->remember(index, p);
    return p;
}

void Generator::releasePage(int index) {
    if (index < 0 || index >= pageCount())
        return;
    slots_[size_t(index)] = {};
    if (packing_)
        std::erase_if(packing_->recent, [index](const auto& e) { return e.first == index; });
}

bool Generator::holds(int index) const {
    if (index < 0 || index >= pageCount())
        return false;
    const Slot& slot = slots_[size_t(index)];
    return slot.page || !slot.packed.isEmpty();
}

bool Generator::generateUntil(int pageIndex) {
    if (finished_)
        return pageIndex < pageCount();
    try {
        if (!state_) {
            slots_.clear();
            packing_.reset();
            state_ = std::make_unique<ReportGeneration>(*this);
            state_->start();
        }
        while (pageCount() <= pageIndex && !state_->done())
            state_->step();
    } catch (...) {
        reset();
        throw;
    }
    if (state_ && state_->done()) {
        state_.reset();
        finished_ = true;
        emit generationFinished(pageCount());
    }
    return pageIndex < pageCount();
}

void Generator::generateAll() { generateUntil(std::numeric_limits<int>::max() - 1); }

} // namespace esc::report
