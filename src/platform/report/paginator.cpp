/*
 * Fills pages from top to bottom at a cursor that moves down by the height of each band. A page
 * must be opened with startPage() before bands are placed, and finishPage() ends the last one; in
 * between, place() changes pages by itself. The cursor, the body's limits and the flag for body
 * content describe the open page and are set anew for each.
 */
#include "platform/report/paginator.h"

namespace esc::report {

Paginator::Paginator(const PageSetup& setup, PageDecorations& decorations, NewPage newPage, FinishedPage finished)
    : setup_(setup), decorations_(decorations), newPage_(std::move(newPage)), finished_(std::move(finished)) {}

void Paginator::startPage(const RowSnapshot& row) {
    page_ = newPage_();
    page_->number = ++pageNumber_;
    page_->width = setup_.paperWidth();
    page_->height = setup_.paperHeight();
    y_ = setup_.marginTop;
    // The footer is drawn last, but its room is set aside here, before body bands are measured
    // against spaceLeft().
    bodyBottom_ = page_->height - setup_.marginBottom - decorations_.footerReserve();
    hasContent_ = false;
    for (LaidOutBand& band : decorations_.top(pageNumber_, row))
        put(std::move(band));
    // Taken after the top bands, so bodyHeight() is the room of this very page, smaller where a
    // title stands.
    bodyTop_ = y_;
    pageRow_ = row;
}

void Paginator::finishPage() {
    if (!page_)
        return;
    for (LaidOutBand& band : decorations_.bottom(pageNumber_, pageRow_)) {
        y_ = page_->height - setup_.marginBottom - band.height;
        put(std::move(band));
    }
    // The move leaves page_ null, so pageOpen() turns false and a repeated call does nothing.
    finished_(std::move(page_));
}

void Paginator::nextPage(const RowSnapshot& row) {
    finishPage();
    startPage(row);
}

// Draws a band at the cursor, with no page check.
void Paginator::put(LaidOutBand&& band) {
    const Um dx = setup_.marginLeft;
    for (PlacedOp& e : band.ops) {
        translate(e.op, dx, y_);
        std::visit([&](auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, TextOp>) page_->texts.push_back(std::move(o));
            else if constexpr (std::is_same_v<T, LineOp>) page_->lines.push_back(std::move(o));
            else if constexpr (std::is_same_v<T, RectOp>) page_->rects.push_back(std::move(o));
            else page_->images.push_back(std::move(o));
        }, e.op);
    }
    y_ += band.height;
}

void Paginator::place(LaidOutBand band) {
    for (;;) {
        const Um available = spaceLeft();
        if (band.height <= available) {
            put(std::move(band));
            hasContent_ = true;
            return;
        }
        // A band that is not cut and fits on an empty page: this page holds others already (an
        // empty one would have had room), so the band starts the next page.
        if (!band.splittable && band.height <= bodyHeight()) {
            nextPage(band.row);
            continue;
        }
        Um cut = band.breakPoint(available);
        if (cut <= Um(0)) {
            if (hasContent_) {
                nextPage(band.row);
                continue;
            }
            // With an empty body, a new page would offer no better break, so the cut is forced at
            // the page's end. Taking at least 1 makes the rest shorter on each turn, so the loop
            // ends.
            cut = max(available, Um(1));
        }
        // The rest goes round again and may be cut again: with 200 left, 250 on later pages and
        // breaks allowed anywhere, a band of 700 becomes 200, 250 and 250.
        auto [above, below] = band.splitAt(cut);
        put(std::move(above));
        nextPage(band.row);
        band = std::move(below);
    }
}

void Paginator::placeBlock(std::vector<LaidOutBand> bands, bool keepTogether) {
    if (bands.empty())
        return;
    Um total;
    for (const LaidOutBand& band : bands)
        total += band.height;
    // With 50 left and a body of 200, a block of 80 moves to a new page, while one of 250 starts
    // here since no page could hold it whole.
    if (keepTogether && hasContent_ && total > spaceLeft() && total <= bodyHeight())
        nextPage(bands.front().row);
    for (LaidOutBand& band : bands)
        place(std::move(band));
}

} // namespace esc::report
