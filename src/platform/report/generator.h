#pragma once
// Generation: one pass over the report's pipeline into pages (display lists).
//
// Generation is incremental: generateUntil(i) lays out bands until page i (0-based) is complete
// or the report ends, so a viewer can show page 1 before the last page exists. Pages are kept
// (page cache) until reset(). Errors raised by before-print handlers or pipelines propagate out
// of generateUntil()/generateAll(); the generator is then reset, and the next call starts over.
#include "platform/report/page.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace esc::report {

class Report;
class TextMeasurer;
struct GenerationState;

class Generator : public QObject {
    Q_OBJECT
public:
    explicit Generator(Report& report, QObject* parent = nullptr);
    ~Generator() override;

    Report& report() const { return report_; }

    // Discards the generated pages; the next generate call runs the report from its start
    // (the report's before-print included).
    void reset();
    // Generates until page `pageIndex` (0-based) is complete or the report has ended.
    // Returns true when that page exists.
    bool generateUntil(int pageIndex);
    void generateAll();
    bool started() const { return bool(state_) || !pages_.empty(); }
    bool finished() const { return finished_; }

    int pageCount() const { return int(pages_.size()); } // pages complete so far
    const Page& page(int index) const { return *pages_.at(size_t(index)); }
    std::shared_ptr<const Page> pagePtr(int index) const { return pages_.at(size_t(index)); }

    // Font table the pages' TextOp::font indices refer to.
    const std::vector<FontSpec>& fonts() const;
    // Reference measurements used by this generator (shared by all generators).
    TextMeasurer& measurer() const;

signals:
    void pageAdded(int index);
    void generationFinished(int pageCount);

private:
    friend struct GenerationState;
    Report& report_;
    std::vector<std::shared_ptr<const Page>> pages_;
    std::unique_ptr<GenerationState> state_;
    bool finished_ = false;
};

} // namespace esc::report
