#pragma once
// Band layout: one band's items laid out once, as drawing operations relative to the band's top
// and the printable area's left edge. Memos and regions grow; items marked to stretch or shift
// with their parent follow that growth; a region placed relative to another keeps its distance
// below it; a growing band takes the height of its contents. A laid-out band is placed afterwards
// by the pagination, whole or cut where a page ends (breakPoint, splitAt).
#include "platform/report/page.h"
#include "platform/report/units.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace esc::report {

class Band;
class Item;
class MemoItem;
class TextItem;
class TextLayout;
class TextMeasurer;

using DrawOp = std::variant<TextOp, LineOp, RectOp, ImageOp>;

// Moves an operation by (dx, dy).
void translate(DrawOp& op, Um dx, Um dy);

// One operation of a laid-out band and the vertical span it takes.
struct PlacedOp {
    DrawOp op;
    Um top, bottom;
    // Vertical rules and frames: cut where a page ends instead of moved to the next page.
    bool clip = false;
    // A cut operation is drawn again on the continuation.
    bool reprint = true;
};

// The values of the row a band was laid out for: a page that starts with the band shows them in
// its page header and footer.
using RowSnapshot = std::shared_ptr<const QHash<QString, QVariant>>;

struct LaidOutBand {
    Um height;
    // Grew beyond its designed height (or is the continuation of a band cut at a page's end): it
    // may be cut where a page ends.
    bool splittable = false;
    std::vector<PlacedOp> ops;
    RowSnapshot row;

    // Where the band is cut to fit in `available`: at most `available`, and above every moved
    // operation that would straddle the cut. Zero when nothing fits above the first such one.
    Um breakPoint(Um available) const;
    // The part above `cut` and the continuation below it (clipped operations cut in two, the
    // continuation's drawn again where marked).
    std::pair<LaidOutBand, LaidOutBand> splitAt(Um cut) const;
};

// The texts items show; the pagination answers from the row being laid out, its page and its
// running sums.
class ItemValues {
public:
    virtual ~ItemValues() = default;
    // Caption, field value, running sum or system variable, as displayed (empty: nothing drawn).
    virtual QString text(const TextItem& item) = 0;
    // A memo's text ("\n" between paragraphs).
    virtual QString memoText(const MemoItem& item) = 0;
};

class BandLayout {
public:
    BandLayout(TextMeasurer& measurer, ItemValues& values);
    ~BandLayout();

    // Lays out the visible `items` of `band` (sub-reports excepted) in a band of `designedHeight`.
    LaidOutBand layout(const Band& band, const std::vector<const Item*>& items, Um designedHeight);
    // The same for all of the band's items, at its designed height.
    LaidOutBand layout(const Band& band);

private:
    struct Node;
    void measure(const Item& item, Node& n);
    template <class Items>
    void measureAll(std::vector<Node>& nodes, const Items& items);
    template <class Items>
    LaidOutBand layoutItems(const Band& band, const Items& items, Um designedHeight);
    static Um growthOf(const std::vector<Node>& nodes);
    void place(const Node& node, Um parentGrowth, std::vector<PlacedOp>& out);
    void placeText(const Node& node, Um top, Um height, std::vector<PlacedOp>& out);
    void placeImage(const Node& node, Um top, Um height, std::vector<PlacedOp>& out);

    TextMeasurer& measurer_;
    ItemValues& values_;
    std::unique_ptr<TextLayout> text_;
    std::vector<Node> nodes_; // the band's measured items, kept from band to band with their lists' room
};

} // namespace esc::report
