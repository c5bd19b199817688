#pragma once
// Generation: one pass over the report's pipeline into pages (display lists). The generation walks
// the rows and groups; text layout (textlayout.h), band layout (bandlayout.h), the items' values
// (rowvalues.h, runningsums.h) and pagination (paginator.h) each do their part.
//
// Generation is incremental: generateUntil(i) lays out bands until page i (0-based) is complete
// or the report ends, so a device can draw page 1 before the last page exists. Finished pages are
// kept until reset() or releasePage(): whole (the default), or packed (PageStore::Compact, a few
// kilobytes a page, unpacked again when asked for). Devices that stream release each page once
// drawn. Errors raised by before-print handlers or pipelines propagate out of
// generateUntil()/generateAll(); the generator is then reset, and the next call starts over.
#include "platform/report/page.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace esc::report {

class PagePool;
class Report;
class TextMeasurer;
class ReportGeneration;

class Generator : public QObject {
    Q_OBJECT
public:
    enum class PageStore {
        Whole,  // finished pages kept as they are
        Compact // finished pages packed; the few asked for last are kept unpacked
    };

    explicit Generator(Report& report, QObject* parent = nullptr);
    ~Generator() override;

    // How finished pages are kept; set before generating.
    void setPageStore(PageStore store) { store_ = store; }
    PageStore pageStore() const { return store_; }

    Report& report() const { return report_; }

    // Discards the generated pages; the next generate call runs the report from its start
    // (the report's before-print included).
    void reset();
    // Generates until page `pageIndex` (0-based) is complete or the report has ended.
    // Returns true when that page exists.
    bool generateUntil(int pageIndex);
    void generateAll();
    bool started() const { return bool(state_) || !slots_.empty(); }
    bool finished() const { return finished_; }

    int pageCount() const { return int(slots_.size()); } // pages complete so far (released ones too)
    // A finished page, shared: it stays valid as long as it is held, whatever the generator does
    // next (released, reset, unpacked pages evicted). Raises esc::Exception for a page released or
    // not generated yet.
    std::shared_ptr<const Page> page(int index) const;
    // Drops a finished page: it is no longer available (pageCount() is unchanged). Devices that
    // stream release each page they generated once it is drawn.
    void releasePage(int index);
    // True when page `index` is generated and not released.
    bool holds(int index) const;

    // Font table the pages' TextOp::font indices refer to: a copy, complete for every page made so
    // far (the table only grows, so an older copy stays right for the pages it covered).
    std::vector<FontSpec> fonts() const;
    // Reference measurements used by this generator (shared by all generators).
    TextMeasurer& measurer() const;

signals:
    void pageAdded(int index);
    void generationFinished(int pageCount);

private:
    friend class ReportGeneration;
    void addPage(std::shared_ptr<const Page> page);

    // One finished page: whole, packed, or neither once released.
    struct Slot {
        std::shared_ptr<const Page> page;
        QByteArray packed;
    };
    struct Packing;

    Report& report_;
    PageStore store_ = PageStore::Whole;
    std::vector<Slot> slots_;
    std::unique_ptr<Packing> packing_;
    std::shared_ptr<PagePool> pool_;
    std::unique_ptr<ReportGeneration> state_;
    bool finished_ = false;
};

} // namespace esc::report
