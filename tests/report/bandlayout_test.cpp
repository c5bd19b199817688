// Band layout on its own: a band's items, their growth and what follows it, and the cutting of a
// laid-out band where a page ends.
#include "fixture.h"
#include "platform/report/bandlayout.h"
#include "platform/report/textmeasure.h"

#include <gtest/gtest.h>

using namespace esc::report;

namespace {

// Captions and memo texts as the items hold them.
struct PlainValues : ItemValues {
    // The kind is checked before the static_cast because the cast itself verifies nothing. An item
    // that is not a Label yields a null string.
    QString text(const TextItem& item) override {
        return item.kind() == ItemKind::Label ? static_cast<const Label&>(item).caption : QString();
    }
    QString memoText(const MemoItem& item) override {
        return item.kind() == ItemKind::Memo ? static_cast<const Memo&>(item).text : QString();
    }
};

// The pointers are borrowed from the container in its own order, so the container must outlive the
// list.
std::vector<const Item*> itemsOf(const Container& c) {
    std::vector<const Item*> out;
    for (const auto& item : c.items())
        out.push_back(item.get());
    return out;
}

// The visitor needs an `item` member on every op type. Ops that belong to no item are passed over,
// and the first match wins, so for a memo of several lines this is its first op. The pointer leads
// into band.ops and dies with the band; null means the item placed nothing.
const PlacedOp* opOf(const LaidOutBand& band, const QString& item) {
    for (const PlacedOp& e : band.ops) {
        const Item* owner = std::visit([](const auto& o) { return o.item; }, e.op);
        if (owner && owner->name() == item)
            return &e;
    }
    return nullptr;
}

// A 5 mm row: a memo 4 mm high at 0.5 mm, a rule left of the row that stretches with it, a bottom
// rule that moves with it, a label that does neither.
struct Row {
    // Members are initialised in declaration order: the report must exist before the band is taken
    // from it, and the band before its items. The constructor body then only sets properties
    // through these references.
    Report report{"r"};
    Band& band = report.setDetailBand("row", 5000_um);
    Memo& memo = band.add<Memo>("memo");
    Line& side = band.add<Line>("side");
    Line& bottom = band.add<Line>("bottom");
    Label& label = band.add<Label>("label");
    Row() {
        // The box runs from 500 to 4500 um, which leaves 500 um free beneath it in the 5000 um
        // band. The label's box ends at 4500 um too.
        memo.setBounds(10000_um, 500_um, 20000_um, 4000_um);
        memo.font.size = 8;
        side.position = LinePosition::Left;
        side.setBounds(0_um, 0_um, 1000_um, 5000_um);
        side.stretchWithParent = true;
        bottom.position = LinePosition::Bottom;
        // The box ends at 4000 + 1000 = 5000 um, so the rule lies on the band's designed bottom
        // edge.
        bottom.setBounds(0_um, 4000_um, 40000_um, 1000_um);
        bottom.shiftWithParent = true;
        label.setBounds(35000_um, 500_um, 10000_um, 4000_um);
        label.caption = "x";
    }
};

TEST(BandLayout, AGrowingMemoGrowsItsBandAndWhatFollowsIt) {
    TextMeasurer measurer;
    PlainValues values;
    // Row sets only the size of the memo's font, so the other values here must equal the memo's
    // defaults, or the expected heights are computed from another font.
    const Um line = measurer.lineHeight(measurer.fontIndex({"Arial", 8, false, false}));
    struct Case {
        const char* name;
        QString text;
        bool canGrow, canShrink;
        Um height; // of the band
    };
    // If a line measured 3200 um, three would take 9600 um, pass the 4000 um box by 5600 and give
    // a band of 10600 um. The shrinking band ends at 500 + 4000 = 4500 um, where the memo and the
    // label end; the bottom rule does not hold it open, since it moves with the edge.
    const Case cases[] = {
        {"one line: the designed height", "curral", true, false, 5000_um},
        {"three lines: grows by what passes the memo's box", "a\nb\nc", true, false, 5000_um + line * 3 - 4000_um},
        {"a band that cannot grow keeps its height", "a\nb\nc", false, false, 5000_um},
        {"a band that shrinks ends at its last item", "curral", false, true, 4500_um},
    };
    for (const Case& c : cases) {
        Row row;
        row.band.canGrow = c.canGrow;
        row.band.canShrink = c.canShrink;
        row.memo.text = c.text;
        BandLayout layout(measurer, values);
        const LaidOutBand band = layout.layout(row.band, itemsOf(row.band), row.band.height);
        EXPECT_EQ(band.height, c.height) << c.name;
        // Only a band that has grown past its design may be cut at a page end; one that kept its
        // height or shrank moves as a whole.
        EXPECT_EQ(band.splittable, c.height > 5000_um) << c.name;
        const Um growth = c.height - 5000_um; // negative for a band that shrinks
        const auto& side = std::get<LineOp>(opOf(band, "side")->op);
        // The left rule covers the full height of the band in each case, 4500 um in the shrunk
        // one.
        EXPECT_EQ(side.y2 - side.y1, 5000_um + growth) << c.name;
        const auto& bottom = std::get<LineOp>(opOf(band, "bottom")->op);
        // A line op runs along the middle of its stroke, so half the weight is added to reach the
        // rule's lower edge, which must meet the band's bottom.
        EXPECT_EQ(bottom.y1 + bottom.weight / 2, 5000_um + growth) << c.name;
        EXPECT_EQ(std::get<TextOp>(opOf(band, "label")->op).top, 500_um) << c.name;
        EXPECT_TRUE(opOf(band, "side")->clip) << c.name;
        EXPECT_FALSE(opOf(band, "label")->clip) << c.name;
    }
}

TEST(BandLayout, AMemoCentredVerticallyCentresWhatIsShorterThanItsBox) {
    TextMeasurer measurer;
    PlainValues values;
    const int font = measurer.fontIndex({"Arial", 8, false, false});
    // The two heights differ in use: `line` is the step from one line to the next, `ink` the
    // height that is centred in the box.
    const Um line = measurer.lineHeight(font), ink = measurer.textHeight(font);
    struct Case {
        const char* name;
        QString text;
        bool centred;
        Um firstTop; // of the first line, in the band
    };
    // With an ink height of 3000 um, the centred line would start at 500 + (4000 - 3000) / 2 =
    // 1000 um. Once the lines outgrow the box there is no spare room to share out, so centring has
    // no effect.
    const Case cases[] = {
        {"one line, centred in its 4 mm box", "curral", true, 500_um + (4000_um - ink) / 2},
        {"one line, not asked to centre: at the top", "curral", false, 500_um},
        {"lines that grow the memo start at its top", "a\nb\nc", true, 500_um},
    };
    for (const Case& c : cases) {
        Row row;
        row.band.canGrow = true;
        row.memo.text = c.text;
        row.memo.centerVertically = c.centred;
        BandLayout layout(measurer, values);
        const LaidOutBand band = layout.layout(row.band, itemsOf(row.band), row.band.height);
        // Each line of the memo is a text op of its own, so this gathers one top per line, and its
        // size serves below as the line count.
        std::vector<Um> tops;
        for (const PlacedOp& e : band.ops)
            if (auto* t = std::get_if<TextOp>(&e.op); t && t->item == &row.memo)
                tops.push_back(t->top);
        ASSERT_FALSE(tops.empty()) << c.name;
        EXPECT_EQ(tops.front(), c.firstTop) << c.name;
        // The last line must end inside the designed box or, when the lines need more than that,
        // within their summed height.
        EXPECT_LE(tops.back() + line, 500_um + max(4000_um, line * qint64(tops.size()))) << c.name;
    }
}

TEST(BandLayout, ARegionKeepsItsDistanceBelowTheRegionItFollows) {
    TextMeasurer measurer;
    PlainValues values;
    Report report{"r"};
    Band& band = report.setSummaryBand("sum", 30000_um);
    band.canGrow = true;
    Region& first = band.add<Region>("first");
    // Items in a region are placed in band coordinates, not relative to the region: the memo at
    // 3000 um is 1000 um below this region's top at 2000.
    first.setBounds(0_um, 2000_um, 60000_um, 10000_um);
    Memo& memo = first.add<Memo>("memo");
    memo.setBounds(1000_um, 3000_um, 50000_um, 4000_um);
    Region& second = band.add<Region>("second");
    second.setBounds(0_um, 15000_um, 60000_um, 5000_um);
    // The first region ends at 12000 um and this one starts at 15000, so 3000 um is the distance
    // to keep while the first one grows.
    second.shiftRelativeTo = &first;
    Label& caption = second.add<Label>("caption");
    caption.setBounds(1000_um, 16000_um, 30000_um, 3000_um);
    caption.caption = "Inspetor";
    const Um line = measurer.lineHeight(measurer.fontIndex(memo.font));
    // One line checks the designed places, six check the shift.
    for (int lines : {1, 6}) {
        memo.text = QStringList(lines, "x").join('\n');
        BandLayout layout(measurer, values);
        const LaidOutBand laid = layout.layout(band, itemsOf(band), band.height);
        // The clamp stands for a region that does not shrink around a short memo. Beyond the box
        // the whole excess counts, although 5000 um lie free between the memo's end at 7000 and
        // the region's at 12000. With lines of 4200 um, six give 25200 - 4000 = 21200 um, and the
        // caption moves from 16000 to 37200.
        const Um growth = max(line * lines - 4000_um, Um(0));
        EXPECT_EQ(std::get<TextOp>(opOf(laid, "caption")->op).top, 16000_um + growth) << lines;
        EXPECT_EQ(laid.height, 30000_um + growth) << lines;
    }
    // The memo still holds the six lines of the last pass, so the caption would move if a hidden
    // region were still measured.
    first.visible = false; // hidden: the other keeps its designed place
    BandLayout layout(measurer, values);
    const LaidOutBand laid = layout.layout(band, itemsOf(band), band.height);
    EXPECT_EQ(opOf(laid, "memo"), nullptr);
    EXPECT_EQ(std::get<TextOp>(opOf(laid, "caption")->op).top, 16000_um);
}

// A band 12 mm high: texts at [0,3], [3,6], [6,9], [9,12] mm and two rules over the whole band,
// one drawn again on a continuation, one not.
LaidOutBand tallBand() {
    LaidOutBand band;
    band.height = 12000_um;
    band.splittable = true;
    for (int i = 0; i < 4; ++i) {
        const Um top = Um(3000 * i);
        TextOp t;
        t.top = top;
        t.baseline = top + 2000_um;
        t.height = 3000_um;
        t.text = QString::number(i);
        // The two values after the op are its vertical extent in the band, here the same as the
        // text's box.
        band.ops.push_back({t, top, top + 3000_um});
    }
    band.ops.push_back({LineOp{0_um, 0_um, 0_um, 12000_um, 200_um}, 0_um, 12000_um, true, true});
    // The last flag is what sets this rule apart from the one before it: false keeps it off the
    // continuation.
    band.ops.push_back({LineOp{5000_um, 0_um, 5000_um, 12000_um, 200_um}, 0_um, 12000_um, true, false});
    return band;
}

TEST(BandLayout, ABandIsCutAboveTheFirstTextThatWouldStraddleThePageEnd) {
    struct Case {
        Um available;
        Um cut;
        QStringList above, below;
    };
    // With 7000 um available, text 2 at [6000, 9000] would straddle the end, so the cut falls at
    // 6000. With exactly 6000, text 1 ends on the limit and still fits. With 2999, text 0 misses
    // by 1 um. The rules cross every possible cut and do not hold it back.
    const Case cases[] = {
        {7000_um, 6000_um, {"0", "1"}, {"2", "3"}},
        {6000_um, 6000_um, {"0", "1"}, {"2", "3"}},
        {2999_um, 0_um, {}, {}}, // nothing fits above the first text: the band moves whole
    };
    const LaidOutBand band = tallBand();
    for (const Case& c : cases) {
        EXPECT_EQ(band.breakPoint(c.available), c.cut) << c.available.value();
        // A break point of zero leaves nothing to put above the cut, so there is no split to
        // check.
        if (c.cut == Um(0))
            continue;
        const auto [above, below] = band.splitAt(c.cut);
        QStringList a, b;
        for (const PlacedOp& e : above.ops)
            if (auto* t = std::get_if<TextOp>(&e.op))
                a << t->text;
        for (const PlacedOp& e : below.ops)
            if (auto* t = std::get_if<TextOp>(&e.op))
                b << t->text;
        EXPECT_EQ(a, c.above);
        EXPECT_EQ(b, c.below);
        EXPECT_EQ(above.height, c.cut);
        EXPECT_EQ(below.height, 12000_um - c.cut);
        // The remainder can be cut again, which a band taller than two pages depends on.
        EXPECT_TRUE(below.splittable);
        // The continuation starts at its own top; the rules are cut at the page end and only the
        // one marked for it is drawn again below.
        EXPECT_EQ(std::get<TextOp>(below.ops.front().op).top, Um(0));
        // For a cut at 6000 um, both rules end there above it. Below, the one that is repeated is
        // moved up and runs from 0 to 12000 - 6000 = 6000 um.
        std::vector<std::pair<Um, Um>> rulesAbove, rulesBelow;
        for (const PlacedOp& e : above.ops)
            if (auto* l = std::get_if<LineOp>(&e.op))
                rulesAbove.emplace_back(l->y1, l->y2);
        for (const PlacedOp& e : below.ops)
            if (auto* l = std::get_if<LineOp>(&e.op))
                rulesBelow.emplace_back(l->y1, l->y2);
        EXPECT_EQ(rulesAbove, (std::vector<std::pair<Um, Um>>{{0_um, c.cut}, {0_um, c.cut}}));
        EXPECT_EQ(rulesBelow, (std::vector<std::pair<Um, Um>>{{0_um, 12000_um - c.cut}}));
    }
}

} // namespace
