#pragma once
// Pagination: laid-out bands placed on pages one after the other. Each page gets its page header
// at the top and its page footer at the bottom (both laid out for the row the page starts with).
// A band that does not fit in the space left starts on the next page, or, when it may be cut
// (grown beyond its design, or taller than an empty page), is cut where the page ends and goes on
// at the top of the next one. A block kept together (a group, a sub-report) starts on the next
// page when it does not fit in the space left but fits on an empty page.
#include "platform/report/bandlayout.h"
#include "platform/report/model.h"

#include <functional>
#include <memory>
#include <vector>

namespace esc::report {

// What goes around the body of each page.
class PageDecorations {
public:
    virtual ~PageDecorations() = default;
    // Height kept free for the page footer at the bottom of the body.
    virtual Um footerReserve() = 0;
    // Bands at the top of page `number` (1-based), in order: the page header, then, on the first
    // page, the title.
    virtual std::vector<LaidOutBand> top(int number, const RowSnapshot& row) = 0;
    // Bands that end page `number` (the page footer), each placed against the bottom margin.
    virtual std::vector<LaidOutBand> bottom(int number, const RowSnapshot& row) = 0;
};

class Paginator {
public:
    // Where empty pages come from and where finished ones go.
    using NewPage = std::function<std::unique_ptr<Page>()>;
    using FinishedPage = std::function<void(std::unique_ptr<Page>)>;

    Paginator(const PageSetup& setup, PageDecorations& decorations, NewPage newPage, FinishedPage finished);

    // Opens page 1 (or the next page) for the row it starts with.
    void startPage(const RowSnapshot& row);
    // Places a band at the cursor, on the next pages as needed.
    void place(LaidOutBand band);
    // Places bands that belong together; see the header.
    void placeBlock(std::vector<LaidOutBand> bands, bool keepTogether);
    // Ends the open page with its footer and hands it over.
    void finishPage();

    bool pageOpen() const { return bool(page_); }
    int pageNumber() const { return pageNumber_; }
    // The row the open page started with.
    const RowSnapshot& pageRow() const { return pageRow_; }
    // Space left on the open page, and on an empty one.
    Um spaceLeft() const { return bodyBottom_ - y_; }
    Um bodyHeight() const { return bodyBottom_ - bodyTop_; }

private:
    void put(LaidOutBand&& band);
    void nextPage(const RowSnapshot& row);

    PageSetup setup_;
    PageDecorations& decorations_;
    NewPage newPage_;
    FinishedPage finished_;
    std::unique_ptr<Page> page_;
    int pageNumber_ = 0;
    RowSnapshot pageRow_;
    Um y_, bodyTop_, bodyBottom_;
    bool hasContent_ = false; // a body band stands on the open page
};

} // namespace esc::report
