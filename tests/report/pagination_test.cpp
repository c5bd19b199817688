// Pagination on its own, with bands of known heights (no fonts, no data): page breaks, blocks
// kept together at a page's end, a group larger than a page, a band that stretches over two
// pages, page headers and footers; and running sums on their own (their totals over the pages of
// a whole report: generation_test's Totals).
#include "fixture.h"
#include "platform/report/paginator.h"
#include "platform/report/runningsums.h"

#include <gtest/gtest.h>

using namespace esc::report;
using namespace esc::report::test;

namespace {

// A4 portrait, 6.35 mm margins, a 20 mm page header and a 10 mm page footer: 254.3 mm of body.
constexpr Um kHeader = 20000_um, kFooter = 10000_um, kBodyTop = 6350_um + kHeader;
constexpr Um kBody = 297000_um - 6350_um * 2 - kHeader - kFooter;

// A band of `height` whose one text, named `name`, spans it.
LaidOutBand band(const QString& name, Um height, bool splittable = false) {
    LaidOutBand b;
    b.height = height;
    b.splittable = splittable;
    TextOp t;
    t.height = height;
    t.text = name;
    b.ops.push_back({t, 0_um, height});
    return b;
}

struct Decorations : PageDecorations {
    QStringList calls;
    Um footerReserve() override { return kFooter; }
    std::vector<LaidOutBand> top(int number, const RowSnapshot&) override {
        calls << QStringLiteral("top %1").arg(number);
        std::vector<LaidOutBand> out;
        out.push_back(band("header", kHeader));
        return out;
    }
    std::vector<LaidOutBand> bottom(int number, const RowSnapshot&) override {
        calls << QStringLiteral("bottom %1").arg(number);
        std::vector<LaidOutBand> out;
        out.push_back(band("footer", kFooter));
        return out;
    }
};

struct Pages {
    Decorations decorations;
    std::vector<std::unique_ptr<Page>> pages;
    Paginator paginator{PageSetup{}, decorations, [] { return std::make_unique<Page>(); },
                        [this](std::unique_ptr<Page> p) { pages.push_back(std::move(p)); }};

    // Page (1-based) and top of each text named `name`, in order.
    std::vector<std::pair<int, Um>> where(const QString& name) const {
        std::vector<std::pair<int, Um>> out;
        for (const auto& p : pages)
            for (const TextOp& t : p->texts)
                if (t.text == name)
                    out.emplace_back(p->number, t.top);
        return out;
    }
};

// A block of `count` bands of `height`, named name0, name1...
std::vector<LaidOutBand> block(const QString& name, int count, Um height) {
    std::vector<LaidOutBand> out;
    for (int i = 0; i < count; ++i)
        out.push_back(band(name + QString::number(i), height));
    return out;
}

TEST(Paginator, BlocksKeptTogetherAtThePagesEnd) {
    struct Case {
        const char* name;
        Um filler;      // placed first
        int rows;       // then a block of 5 mm rows
        bool keepTogether;
        int pageOfFirst, pageOfLast, pages;
    };
    const Case cases[] = {
        {"fits in the space left", 200000_um, 10, true, 1, 1, 1},
        {"kept together: starts on the next page", 240000_um, 3, true, 2, 2, 2},
        {"not kept together: breaks where the page ends", 240000_um, 3, false, 1, 2, 2},
        {"larger than a page: not moved, breaks where the page ends", 100000_um, 60, true, 1, 2, 2},
        {"larger than a page, after most of a page", 240000_um, 110, true, 1, 4, 4},
    };
    for (const Case& c : cases) {
        Pages p;
        p.paginator.startPage({});
        p.paginator.place(band("filler", c.filler));
        p.paginator.placeBlock(block("row", c.rows, 5000_um), c.keepTogether);
        p.paginator.finishPage();
        ASSERT_EQ(int(p.pages.size()), c.pages) << c.name;
        EXPECT_EQ(p.where("row0").at(0).first, c.pageOfFirst) << c.name;
        EXPECT_EQ(p.where(QStringLiteral("row%1").arg(c.rows - 1)).at(0).first, c.pageOfLast) << c.name;
        // A row that starts a page stands right under the page header; none runs into the footer.
        for (int i = 0; i < c.rows; ++i) {
            const auto [page, top] = p.where(QStringLiteral("row%1").arg(i)).at(0);
            EXPECT_LE(top + 5000_um, kBodyTop + kBody) << c.name << " row " << i;
            if (i > 0 && p.where(QStringLiteral("row%1").arg(i - 1)).at(0).first != page) {
                EXPECT_EQ(top, kBodyTop) << c.name << " row " << i;
            }
        }
    }
}

TEST(Paginator, ABandThatStretchesOverTwoPagesContinuesUnderTheNextHeader) {
    // 30 lines of 4 mm with a rule over them, after 200 mm: 54.3 mm left, so 13 lines fit.
    LaidOutBand tall;
    tall.height = 120000_um;
    tall.splittable = true;
    for (int i = 0; i < 30; ++i) {
        TextOp t;
        t.top = Um(4000 * i);
        t.height = 4000_um;
        t.text = QStringLiteral("line%1").arg(i);
        tall.ops.push_back({t, t.top, t.top + 4000_um});
    }
    tall.ops.push_back({LineOp{0_um, 0_um, 0_um, 120000_um, 200_um}, 0_um, 120000_um, true, true});
    Pages p;
    p.paginator.startPage({});
    p.paginator.place(band("filler", 200000_um));
    p.paginator.place(std::move(tall));
    p.paginator.place(band("after", 5000_um));
    p.paginator.finishPage();
    ASSERT_EQ(p.pages.size(), 2u);
    EXPECT_EQ(p.where("line12").at(0).first, 1);
    EXPECT_EQ(p.where("line13").at(0), std::make_pair(2, kBodyTop));
    EXPECT_EQ(p.where("after").at(0), std::make_pair(2, kBodyTop + 4000_um * 17));
    // The rule on both pages: to the cut on the first, from the body's top on the second.
    ASSERT_EQ(p.pages[0]->lines.size(), 1u);
    ASSERT_EQ(p.pages[1]->lines.size(), 1u);
    EXPECT_EQ(p.pages[0]->lines[0].y1, kBodyTop + 200000_um);
    EXPECT_EQ(p.pages[0]->lines[0].y2, kBodyTop + 200000_um + 4000_um * 13);
    EXPECT_EQ(p.pages[1]->lines[0].y1, kBodyTop);
    EXPECT_EQ(p.pages[1]->lines[0].y2, kBodyTop + 4000_um * 17);
    // Bands move right by the left margin.
    EXPECT_EQ(p.pages[1]->lines[0].x1, 6350_um);
}

TEST(Paginator, EveryPageHasItsHeaderAtTheTopAndItsFooterAtTheBottom) {
    Pages p;
    p.paginator.startPage({});
    for (int i = 0; i < 3; ++i)
        p.paginator.place(band(QStringLiteral("big%1").arg(i), 200000_um));
    p.paginator.finishPage();
    ASSERT_EQ(p.pages.size(), 3u);
    EXPECT_EQ(p.decorations.calls, QStringList({"top 1", "bottom 1", "top 2", "bottom 2", "top 3", "bottom 3"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.where("header").at(size_t(i)), std::make_pair(i + 1, 6350_um));
        EXPECT_EQ(p.where("footer").at(size_t(i)), std::make_pair(i + 1, 297000_um - 6350_um - kFooter));
        EXPECT_EQ(p.pages[size_t(i)]->width, 210000_um);
    }
}

TEST(RunningSums, AddEveryRowOfTheirReportAndStartAgainOnReset) {
    auto data = rows({"N", "M"}, {{1000, 1.5}, {QVariant(), 2}, {-250, QVariant()}, {7, 0.25}});
    auto legend = rows({"Q"}, {{3}, {4}});
    Report report("r");
    report.setPipeline(data.get());
    Band& summary = report.setSummaryBand("sum", 5000_um);
    auto& n = summary.add<DBCalc>("n");
    n.field = "N";
    auto& m = summary.add<Region>("region").add<DBCalc>("m"); // in a region too
    m.field = "M";
    Report& child = summary.add<SubReport>("sub").childReport();
    child.setPipeline(legend.get());
    auto& q = child.setSummaryBand("subSum", 5000_um).add<DBCalc>("q");
    q.field = "Q";

    RunningSums sums;
    struct Step { double n, m; };
    const Step expected[] = {{1000, 1.5}, {1000, 3.5}, {750, 3.5}, {757, 3.75}};
    int i = 0;
    for (data->first(); !data->eof(); data->next(), ++i) {
        sums.addRow(report);
        EXPECT_EQ(sums.value(n), expected[i].n) << i;
        EXPECT_EQ(sums.value(m), expected[i].m) << i;
        EXPECT_EQ(sums.value(q), 0) << i; // the child's rows are its own
    }
    for (legend->first(); !legend->eof(); legend->next())
        sums.addRow(child);
    EXPECT_EQ(sums.value(q), 7);
    sums.reset(child);
    EXPECT_EQ(sums.value(q), 0);
    EXPECT_EQ(sums.value(n), 757);
    sums.addRow(child); // at eof: the fields are null
    EXPECT_EQ(sums.value(q), 0);
    sums.reset(report); // the report's and its sub-reports'
    EXPECT_EQ(sums.value(n), 0);
    EXPECT_EQ(sums.value(m), 0);
}

} // namespace
