/*
 * Turns a band's items into drawing operations in two passes and cuts the result where a page
 * ends. The first pass measures the items, going down into regions, so that the growth is known
 * before anything is placed; the second moves or stretches the items that follow their parent and
 * emits their operations. The measured nodes are kept in the object and reused by the next layout,
 * so an ItemValues callback must not start another layout on the same BandLayout. On the finished
 * band, breakPoint() finds a cut that splitAt() can use without dividing a line of text or a
 * picture.
 */
#include "platform/report/bandlayout.h"
#include "platform/report/model.h"
#include "platform/report/textlayout.h"
#include "platform/report/textmeasure.h"

#include <algorithm>

namespace esc::report {

void translate(DrawOp& op, Um dx, Um dy) {
    std::visit([&](auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, TextOp>) {
            o.x += dx; o.baseline += dy; o.top += dy;
        } else if constexpr (std::is_same_v<T, LineOp>) {
            o.x1 += dx; o.x2 += dx; o.y1 += dy; o.y2 += dy;
        } else if constexpr (std::is_same_v<T, RectOp>) {
            o.rect.x += dx; o.rect.y += dy;
        } else {
            // Images land here, as would a new operation type, which compiles only if it too has a
            // `target`.
            o.target.x += dx; o.target.y += dy;
        }
    }, op);
}

namespace {

// A clipped operation limited to the vertical span [from, to].
void clipSpan(DrawOp& op, Um from, Um to) {
    // Only lines and rectangles are trimmed; texts and images pass through unchanged. std::clamp
    // needs from <= to, which the callers keep by passing spans of operations that reach the cut.
    if (auto* l = std::get_if<LineOp>(&op)) {
        l->y1 = std::clamp(l->y1, from, to);
        l->y2 = std::clamp(l->y2, from, to);
    } else if (auto* r = std::get_if<RectOp>(&op)) {
        const Um top = max(r->rect.y, from), bottom = min(r->rect.bottom(), to);
        r->rect.y = top;
        // A rectangle from 10 to 50 limited to [20, 30] gets top 20 and height 10; one wholly
        // outside the span gets height 0, not a negative one.
        r->rect.h = max(Um(0), bottom - top);
    }
}

QRgb rgb(const QColor& c) { return c.rgba(); }

// Kinds told apart by kind() and a static cast: cheaper than a dynamic cast on every item of
// every row.
const TextItem* asText(const Item& item) {
    // A new kind derived from TextItem must be listed here: otherwise measure() gives it no font
    // and place() draws nothing for it.
    switch (item.kind()) {
    case ItemKind::Label: case ItemKind::DBText: case ItemKind::DBCalc: case ItemKind::SystemVariable:
        return static_cast<const TextItem*>(&item);
    default:
        return nullptr;
    }
}
const MemoItem* asMemo(const Item& item) {
    return item.kind() == ItemKind::Memo || item.kind() == ItemKind::DBMemo ? static_cast<const MemoItem*>(&item) : nullptr;
}
template <class T, ItemKind K>
const T* as(const Item& item) {
    return item.kind() == K ? static_cast<const T*>(&item) : nullptr;
}

} // namespace

// Lowering the cut can make an operation already passed straddle it, so the scan repeats until
// nothing moves. With 100 available and spans 80-95 and 90-110, the first pass cuts at 90, the
// second at 80. Each move strictly lowers the cut, so the loop ends.
Um LaidOutBand::breakPoint(Um available) const {
    Um cut = available;
    bool moved = true;
    while (moved && cut > Um(0)) {
        moved = false;
        for (const PlacedOp& e : ops)
            if (!e.clip && e.top < cut && e.bottom > cut) {
                cut = e.top;
                moved = true;
            }
    }
    return cut;
}

// Expects a cut from breakPoint(): an unclipped operation that straddled it would go to the
// continuation with a negative top. The continuation is marked splittable, so it can be cut again
// on the next page.
std::pair<LaidOutBand, LaidOutBand> LaidOutBand::splitAt(Um cut) const {
    LaidOutBand above, below;
    above.height = cut;
    below.height = height - cut;
    above.row = below.row = row;
    below.splittable = true;
    for (const PlacedOp& e : ops) {
        if (e.clip) {
            if (e.top < cut) {
                // A frame from 0 to 100 cut at 60 leaves 0-60 here; its lower part, 60-100,
                // becomes 0-40 in the continuation.
                PlacedOp part = e;
                clipSpan(part.op, e.top, min(e.bottom, cut));
                part.bottom = min(e.bottom, cut);
                above.ops.push_back(std::move(part));
            }
            if (e.bottom > cut && e.reprint) {
                PlacedOp part = e;
                // Clipped in the old coordinates first and moved up afterwards; the other order
                // would compare the operation with a span it has already left.
                clipSpan(part.op, max(e.top, cut), e.bottom);
                translate(part.op, Um(0), -cut);
                part.top = max(e.top, cut) - cut;
                part.bottom = e.bottom - cut;
                below.ops.push_back(std::move(part));
            }
        } else if (e.bottom <= cut) {
            above.ops.push_back(e);
        } else {
            PlacedOp moved = e;
            translate(moved.op, Um(0), -cut);
            moved.top -= cut;
            moved.bottom -= cut;
            // An operation may hang out below its band. In a band of 100 cut at 60, a text at
            // 80-110 moves to 20-50, so the continuation grows from 40 to 50 to hold it.
            below.height = max(below.height, moved.bottom);
            below.ops.push_back(std::move(moved));
        }
    }
    return {std::move(above), std::move(below)};
}

// An item measured before it is placed.
struct BandLayout::Node {
    const Item* item = nullptr;
    Um top, height;          // band coordinates, growth included
    Um x, w;                 // horizontal box (auto-size resolved)
    // Stays -1 for everything else, which is how place() tells text from the other kinds.
    int font = -1;           // text items only
    // One entry for single-line text; none for an empty memo.
    std::vector<TextLine> lines;
    Um lineHeight;
    bool multiLine = false;
    std::vector<Node> kids;  // a region's items
    Um growth;               // a region's growth, passed on to its stretching and shifting items
};

BandLayout::BandLayout(TextMeasurer& measurer, ItemValues& values)
    : measurer_(measurer), values_(values), text_(std::make_unique<TextLayout>(measurer)) {}
// Defined here because Node and TextLayout are incomplete types in the header, and destroying the
// vector and the unique_ptr needs them complete.
BandLayout::~BandLayout() = default;

// Fills `n` afresh (a node of an earlier band: its lists keep their room, not their contents).
void BandLayout::measure(const Item& item, Node& n) {
    n.item = &item;
    n.top = item.top;
    n.height = item.height;
    n.x = item.left;
    n.w = item.width;
    // Must be reset: a font left from an earlier band would send a line or a shape down the text
    // path in place().
    n.font = -1;
    n.lines.clear();
    n.lineHeight = Um();
    n.multiLine = false;
    n.growth = Um();
    if (const TextItem* t = asText(item)) {
        n.font = measurer_.fontIndex(t->font);
        const QString s = values_.text(*t);
        if (t->wordWrap) {
            n.multiLine = true;
            n.lineHeight = measurer_.lineHeight(n.font);
            n.lines = text_->wrap(n.font, s, item.width, WrapMode::WordBoundary, t->alignment);
            // Text only ever adds height: three lines of 4000 in a box of 10000 give 12000, two
            // leave it at 10000.
            n.height = max(item.height, n.lineHeight * qint64(n.lines.size()));
            return;
        }
        // An auto-sized text may get another box than its designed one, so the left edge and width
        // are taken from the result. The height stays as designed.
        SingleLine single = text_->singleLine(n.font, s, item.left, item.width, t->alignment, t->autoSize);
        n.x = single.boxLeft;
        n.w = single.boxWidth;
        n.lines.push_back(std::move(single.line));
    } else if (const MemoItem* memo = asMemo(item)) {
        n.font = measurer_.fontIndex(memo->font);
        n.multiLine = true;
        n.lineHeight = measurer_.lineHeight(n.font);
        const QString s = values_.memoText(*memo);
        if (!s.isEmpty())
            n.lines = text_->wrap(n.font, s, item.width, memo->wrap, memo->alignment);
        // Without stretch the box keeps its designed height and placeText() drops the lines that
        // do not fit.
        if (memo->stretch)
            n.height = max(item.height, n.lineHeight * qint64(n.lines.size()));
    } else if (const Region* region = as<Region, ItemKind::Region>(item)) {
        measureAll(n.kids, region->items());
        // The items are measured before the region, since its growth comes from theirs. A region
        // that does not stretch keeps its height even when its items outgrow it.
        n.growth = region->stretch ? growthOf(n.kids) : Um(0);
        n.height = item.height + n.growth;
        // Returns before the clear below, which would throw away the items just measured.
        return;
    }
    n.kids.clear();
}

// Measures the visible items (sub-reports are laid out by the pagination) and moves regions
// placed relative to another below that one's bottom.
template <class Items>
void BandLayout::measureAll(std::vector<Node>& nodes, const Items& items) {
    size_t count = 0;
    for (const auto& entry : items) {
        const Item& item = *entry;
        if (!item.visible || item.kind() == ItemKind::SubReport)
            continue;
        if (count == nodes.size())
            nodes.emplace_back();
        measure(item, nodes[count++]);
    }
    // Drops the nodes left over from a band with more items; they would be placed too.
    nodes.resize(count);
    // A second pass, because the other item may come later in the list and its height must be
    // known. Regions are handled in item order, so in a chain each must come after the one it
    // refers to.
    for (Node& n : nodes) {
        const Region* region = as<Region, ItemKind::Region>(*n.item);
        if (!region || !region->shiftRelativeTo)
            continue;
        for (const Node& other : nodes)
            if (other.item == region->shiftRelativeTo && &other != &n) {
                // The designed distance, kept as it is even when negative. With the other at 10,
                // 20 high, and the region at 35, the gap is 5; if the other grows to 30, the
                // region moves to 45.
                const Um gap = region->top - (other.item->top + other.item->height);
                n.top = other.top + other.height + gap;
            }
    }
}

// How far the items' bottoms reach below their designed bottoms.
Um BandLayout::growthOf(const std::vector<Node>& nodes) {
    // The largest single overrun, not a sum: bottoms going from 30 to 42 and from 50 to 55 give
    // 12. Items that follow their parent are left out, as their final place depends on this very
    // result.
    Um growth;
    for (const Node& n : nodes)
        if (!n.item->stretchWithParent && !n.item->shiftWithParent)
            growth = max(growth, (n.top + n.height) - (n.item->top + n.item->height));
    return growth;
}

LaidOutBand BandLayout::layout(const Band& band, const std::vector<const Item*>& items, Um designedHeight) {
    return layoutItems(band, items, designedHeight);
}

LaidOutBand BandLayout::layout(const Band& band) { return layoutItems(band, band.items(), band.height); }

template <class Items>
LaidOutBand BandLayout::layoutItems(const Band& band, const Items& items, Um designedHeight) {
    std::vector<Node>& nodes = nodes_;
    measureAll(nodes, items);
    LaidOutBand out;
    Um height = designedHeight;
    if (band.canGrow)
        height = designedHeight + growthOf(nodes);
    // Works on the height already grown. In a band of 100, an item at 10-20 that grows to 10-40
    // first gives 120, then shrinks the band to 40, the lowest bottom.
    if (band.canShrink) {
        Um bottom;
        for (const Node& n : nodes)
            if (!n.item->stretchWithParent && !n.item->shiftWithParent)
                bottom = max(bottom, n.top + n.height);
        height = min(height, bottom);
    }
    out.height = height;
    // Judged on the final height, so a band that grew and then shrank back to its designed height
    // or less is not cut.
    out.splittable = height > designedHeight;
    out.ops.reserve(2 * nodes.size()); // a text's background and its line, mostly
    // The difference is negative for a shrunken band: from 100 to 40, an item at 90 that shifts
    // with its parent is placed at 30.
    for (const Node& n : nodes)
        place(n, height - designedHeight, out.ops);
    return out;
}

void BandLayout::place(const Node& n, Um parentGrowth, std::vector<PlacedOp>& out) {
    const Item& item = *n.item;
    Um top = n.top, height = n.height;
    if (item.shiftWithParent)
        top += parentGrowth;
    if (item.stretchWithParent)
        height += parentGrowth;
    if (n.font >= 0) {
        placeText(n, top, height, out);
        return;
    }
    const QRgb color = rgb(item.color);
    if (const Line* l = as<Line, ItemKind::Line>(item)) {
        // Half the weight keeps the stroke inside the box: a rule of weight 4 at the top of a box
        // starting at 10 is centred on 12 and covers 10-14.
        const Um half = l->weight / 2;
        LineOp op{Um(), Um(), Um(), Um(), l->weight, color, &item};
        bool vertical = false;
        switch (l->position) {
        case LinePosition::Top: op.x1 = item.left; op.x2 = item.left + item.width; op.y1 = op.y2 = top + half; break;
        case LinePosition::Bottom: op.x1 = item.left; op.x2 = item.left + item.width; op.y1 = op.y2 = top + height - half; break;
        case LinePosition::Left: op.x1 = op.x2 = item.left + half; op.y1 = top; op.y2 = top + height; vertical = true; break;
        case LinePosition::Right: op.x1 = op.x2 = item.left + item.width - half; op.y1 = top; op.y2 = top + height; vertical = true; break;
        }
        // The span is the item's whole box, not just the stroke, so a horizontal rule goes to the
        // next page as soon as its box straddles the cut.
        out.push_back({op, top, top + height, vertical, l->reprintOnOverflow});
    } else if (const Shape* s = as<Shape, ItemKind::Shape>(item)) {
        out.push_back({RectOp{{item.left, top, item.width, height}, s->outline, rgb(s->outlineColor), s->penWidth, s->fill,
                              rgb(s->fillColor), &item},
                       top, top + height, true, true});
    } else if (item.kind() == ItemKind::Image) {
        placeImage(n, top, height, out);
    } else if (const Region* r = as<Region, ItemKind::Region>(item)) {
        if (r->outline)
            out.push_back({RectOp{{item.left, top, item.width, height}, true, 0xff000000, Um::fromPt(0.75), false, 0, &item},
                           top, top + height, true, true});
        // The region's items move with it and follow its growth, its own and that of its band.
        const Um shift = top - item.top;
        // The region's items have band coordinates, not ones relative to the region, so they need
        // only the distance it moved: from 20 to 35, an item at 25 goes to 40.
        for (const Node& kid : n.kids) {
            std::vector<PlacedOp> kidOps;
            // The second term is what the region gained by stretching with its own parent. A
            // region that grew by 5 and was stretched by 10 passes on 15.
            place(kid, n.growth + (height - n.height), kidOps);
            for (PlacedOp& e : kidOps) {
                translate(e.op, Um(0), shift);
                e.top += shift;
                e.bottom += shift;
                out.push_back(std::move(e));
            }
        }
    }
}

void BandLayout::placeText(const Node& n, Um top, Um height, std::vector<PlacedOp>& out) {
    const Item& item = *n.item;
    const QRgb color = rgb(item.color);
    const TextItem* textItem = asText(item);
    // Done before the test for empty text, so an empty item still shows its background.
    if (textItem && !textItem->transparent)
        out.push_back({RectOp{{n.x, top, n.w, height}, false, 0, Um(0), true, rgb(textItem->background), &item},
                       top, top + height, true, true});
    const Um ascent = measurer_.ascent(n.font);
    if (!n.multiLine) {
        if (n.lines.empty() || n.lines[0].text.isEmpty())
            return;
        const TextLine& line = n.lines[0];
        const Um textHeight = measurer_.textHeight(n.font);
        // `textItem` cannot be null here: measure() marks every memo as multi-line. A text 12 high
        // in a box of 20 starts 4 down.
        const Um y = textItem->centerVertically ? top + (height - textHeight) / 2 : top;
        out.push_back({TextOp{n.x + line.x, y + ascent, line.width, y, textHeight, line.text, n.font, color, &item, line.shaped},
                       y, y + textHeight});
        return;
    }
    Um y = top;
    const MemoItem* memo = asMemo(item);
    if (memo && memo->centerVertically && !n.lines.empty()) {
        // The lines' ink (every line's spacing but the last's, which ends at its descent) centred
        // in the box, as far as the last line's spacing still fits in it.
        const qint64 count = qint64(n.lines.size());
        // Three lines spaced 10 apart with a text height of 8 make a block of 28. A box of 40
        // gives an offset of min(6, 10) = 6. The second limit keeps the loop below from dropping
        // the last line.
        const Um block = n.lineHeight * (count - 1) + measurer_.textHeight(n.font);
        const Um offset = min((height - block) / 2, height - n.lineHeight * count);
        if (offset > Um(0))
            y = top + offset;
    }
    for (const TextLine& line : n.lines) {
        // The extra unit lets a line overshoot the box by 1: three lines of 10 all fit in 29, but
        // only two in 28.
        if (y + n.lineHeight > top + height + Um(1))
            break; // a memo that does not stretch is cut at its box
        // The words of such a line have their own positions and become separate operations. They
        // share one vertical span, so a page break never parts them.
        if (!line.words.empty()) {
            for (const auto& [word, wordX] : line.words) {
                auto shaped = measurer_.shape(n.font, word);
                const Um wordWidth = shaped->width;
                out.push_back({TextOp{n.x + wordX, y + ascent, wordWidth, y, n.lineHeight, word, n.font, color, &item, std::move(shaped)},
                               y, y + n.lineHeight});
            }
        } else if (!line.text.isEmpty()) {
            out.push_back({TextOp{n.x + line.x, y + ascent, line.width, y, n.lineHeight, line.text, n.font, color, &item,
                                  line.shaped ? line.shaped : measurer_.shape(n.font, line.text)},
                           y, y + n.lineHeight});
        }
        // Empty lines draw nothing but still take their height.
        y += n.lineHeight;
    }
}

void BandLayout::placeImage(const Node& n, Um top, Um height, std::vector<PlacedOp>& out) {
    const auto& image = static_cast<const Image&>(*n.item);
    // Also keeps the divisions by the picture's size below from meeting zero.
    if (image.picture.isNull())
        return;
    const UmRect box{image.left, top, image.width, height};
    UmRect target = box;
    const QSize size = image.picture.size();
    const double dotsPerMetre = image.picture.dotsPerMeterX() > 0 ? image.picture.dotsPerMeterX() : 96 / 0.0254;
    if (image.stretch && image.maintainAspectRatio) {
        // The smaller ratio makes both sides fit: 200 x 100 pixels in a box of 50000 x 50000 scale
        // by 250 to 50000 x 25000.
        const double scale = std::min(double(box.w.value()) / size.width(), double(box.h.value()) / size.height());
        target.w = Um(qint64(size.width() * scale));
        target.h = Um(qint64(size.height() * scale));
    } else if (!image.stretch) {
        // Pixels over dots per metre give metres, and 1e6 turns them into micrometres: 96 pixels
        // at the fallback resolution of 96 per inch come to about 25400.
        target.w = Um(qint64(size.width() / dotsPerMetre * 1e6));
        target.h = Um(qint64(size.height() / dotsPerMetre * 1e6));
    }
    if (image.center || (image.stretch && image.maintainAspectRatio)) {
        // A picture larger than its box gets a negative offset and overhangs equally on both
        // sides.
        target.x = box.x + (box.w - target.w) / 2;
        target.y = box.y + (box.h - target.h) / 2;
    }
    out.push_back({ImageOp{target, image.picture, &image}, top, top + height});
}

} // namespace esc::report
