/*
 * Runs whole reports through the generator and compares the texts and lines on the finished pages
 * with positions worked out by hand. A generation test builds in-memory rows and a report model
 * over them, adjusts bands or items, generates the pages and looks items up by name. The structs
 * bundle data and report for layouts shared by several tests or cases; data is declared first
 * because the report is given a raw pointer to it. Tests that change the model after a finished
 * run reset the generator before generating again. Page indexes start at 0, and positions are
 * micrometres from the page's corner.
 */
#include "fixture.h"
#include "platform/common/errors.h"
#include "platform/common/formatsettings.h"
#include "platform/report/textmeasure.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace esc::report;
using namespace esc::report::test;

namespace {

constexpr Um kBodyTop = 26350_um; // top margin + page header

// A group on "G" whose footer is a 1 mm band with a full-width rule.
Group& addGroupWithRule(Report& r, bool keepTogether) {
    Group& g = r.addGroup("grp", "G");
    g.keepTogether = keepTogether;
    g.footer().height = 1000_um;
    auto& rule = g.footer().add<Line>("groupRule");
    rule.setBounds(0_um, 0_um, 100000_um, 1000_um);
    return g;
}

TEST(Pagination, GroupThatDoesNotFitStartsOnNextPageWhenKeptTogether) {
    // 45 rows + rule use 226 of 254.3 mm; the second block (10 rows, 51 mm) does not fit.
    struct Case { bool keep; int pageOfFirstRowOfSecondBlock; int rowsOnFirstPage; };
    // Without keeping, the 28.3 mm left after the first block take five more 5 mm rows, so page 0
    // holds 45 + 5 = 50 rows and r45 is among them.
    for (const Case c : {Case{true, 1, 45}, Case{false, 0, 50}}) {
        auto data = groupedRows({45, 10});
        SimpleReport s(data.get());
        addGroupWithRule(s.report, c.keep);
        Generator g(s.report);
        g.generateAll();
        ASSERT_EQ(g.pageCount(), 2) << c.keep;
        EXPECT_EQ(pageOfText(g, "txtV", "r45"), c.pageOfFirstRowOfSecondBlock) << c.keep;
        EXPECT_EQ(textsByPage(g, "txtV")[0].size(), c.rowsOnFirstPage) << c.keep;
        // The second block starts right under the page header when it moved.
        if (c.keep) {
            // The extra 500 um is the text's own offset inside its row.
            EXPECT_EQ(findText(*g.page(1), "txtV", "r45")->top, kBodyTop + 500_um);
        }
    }
}

TEST(Pagination, GroupTallerThanAPageBreaksWhereThePageEnds) {
    auto data = groupedRows({3, 120});
    SimpleReport s(data.get());
    addGroupWithRule(s.report, true);
    Generator g(s.report);
    g.generateAll();
    EXPECT_EQ(pageOfText(g, "txtV", "r3"), 0); // not moved: it cannot fit on any page
    QStringList all;
    for (const QStringList& l : textsByPage(g, "txtV"))
        all << l;
    // Joined in page order, the rows must come out once each and in sequence, so no break may lose
    // or repeat one. The count is asserted because the loop indexes up to 122.
    ASSERT_EQ(all.size(), 123);
    for (int i = 0; i < 123; ++i)
        EXPECT_EQ(all[i], QStringLiteral("r%1").arg(i));
    // The first block takes 3 x 5 + 1 = 16 mm, and the 238.3 mm left take 47 rows, which makes 50.
    // The other 73 rows split into 50 and 23, hence three pages.
    EXPECT_EQ(textsByPage(g, "txtV")[0].size(), 50);
    EXPECT_EQ(g.pageCount(), 3);
    // One rule per block.
    int rules = 0;
    for (int i = 0; i < g.pageCount(); ++i)
        rules += int(g.page(i)->linesOf("groupRule").size());
    EXPECT_EQ(rules, 2);
}

// A report whose detail row grows with a memo and carries two vertical rules that stretch with it.
// The raw pointers lead into the report held by s, so they are good only as long as s lives.
struct MemoReport {
    std::unique_ptr<MemoryPipeline> data;
    std::unique_ptr<SimpleReport> s;
    DBMemo* memo;
    Line* ruleA;
    Line* ruleB;
    MemoReport(std::vector<std::vector<QVariant>> rowsData) {
        data = rows({"V", "M"}, std::move(rowsData));
        s = std::make_unique<SimpleReport>(data.get());
        s->detail->canGrow = true;
        memo = &s->detail->add<DBMemo>("memo");
        // The 4 mm box starts 0.5 mm down in a 5 mm row, so whatever height the text needs beyond
        // 4 mm is added to the row in full.
        memo->setBounds(60000_um, 500_um, 20000_um, 4000_um);
        memo->field = "M";
        memo->font.size = 8;
        ruleA = &s->detail->add<Line>("ruleA");
        ruleA->position = LinePosition::Left;
        ruleA->setBounds(0_um, 0_um, 1000_um, 5000_um);
        ruleA->stretchWithParent = true;
        ruleB = &s->detail->add<Line>("ruleB");
        ruleB->position = LinePosition::Left;
        ruleB->setBounds(58000_um, 0_um, 1000_um, 5000_um);
        ruleB->stretchWithParent = true;
        // Apart from its place, this flag is what sets ruleB against ruleA: when a row continues
        // on the next page, ruleA is drawn again there and ruleB is not.
        ruleB->reprintOnOverflow = false;
    }
};

// Gives n distinct words, "curral0 curral1 ...", with one blank between them, so that joining the
// wrapped lines with blanks must give the same text back.
QString words(int n) {
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QStringLiteral("curral%1").arg(i);
    return l.join(' ');
}

TEST(Pagination, DetailRowGrowsWithItsMemoAndRulesSpanTheRow) {
    const QString text = words(9);
    MemoReport r({{"a", text}, {"b", "x"}});
    Generator g(r.s->report);
    g.generateAll();
    const auto pHeld = g.page(0);
    const Page& p = *pHeld;
    auto lines = p.textsOf("memo");
    lines.pop_back(); // the second row's memo
    // Four lines of 8 pt type are taller than the 4 mm box, which makes sure the row really grows;
    // the code below also needs lines[1].
    ASSERT_GE(lines.size(), 4u);
    QStringList joined;
    for (const TextOp* t : lines) {
        EXPECT_GE(t->x, r.s->report.pageSetup.marginLeft + 60000_um);
        EXPECT_LE(t->x + t->width, r.s->report.pageSetup.marginLeft + 80000_um);
        joined << t->text;
    }
    EXPECT_EQ(joined.join(' '), text); // broken only between words
    const Um lh = lines[1]->top - lines[0]->top;
    // The line pitch times the gaps between lines, plus one line's height, is the printed height
    // of the memo. Five lines with pitch and height both 3200 would give 4 x 3200 + 3200 - 4000 =
    // 12000 um of growth.
    const Um growth = lh * qint64(lines.size() - 1) + lines[0]->height - 4000_um; // memo height - designed
    const TextOp* b = findText(p, "txtV", "b");
    ASSERT_TRUE(b);
    // The second row starts one designed row plus the growth below the first.
    EXPECT_EQ(b->top, kBodyTop + 5000_um + growth + 500_um);
    const auto rules = p.linesOf("ruleA");
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0]->y2 - rules[0]->y1, 5000_um + growth);
    // Growth belongs to the one row that needed it: the next row's rule is back at the designed 5
    // mm.
    EXPECT_EQ(rules[1]->y2 - rules[1]->y1, 5000_um);
}

TEST(Pagination, WordWrapInsideWordsBreaksLongWords) {
    // 61 characters without a blank, too wide for the 20 mm box, offer no word boundary to break
    // at.
    MemoReport r({{"a", "x" + QString(60, 'W')}});
    r.memo->wrap = WrapMode::Anywhere;
    Generator g(r.s->report);
    g.generateAll();
    const auto lines = g.page(0)->textsOf("memo");
    ASSERT_GT(lines.size(), 1u);
    QString all;
    for (const TextOp* t : lines) {
        EXPECT_LE(t->width, 20000_um);
        all += t->text;
    }
    EXPECT_EQ(all, "x" + QString(60, 'W'));

    // The generator already exists and has run, yet the new mode must take effect, so the layout
    // has to be read again on each generation.
    r.memo->wrap = WrapMode::WordBoundary; // alone on its line, cut at the box
    g.reset();
    g.generateAll();
    ASSERT_EQ(g.page(0)->textsOf("memo").size(), 1u);
    EXPECT_LE(g.page(0)->textsOf("memo")[0]->width, 20000_um);
}

TEST(Pagination, MemoKeepsTheBlanksThatOpenAParagraph) {
    // Three paragraphs, each short enough for one line, open with three, no and two blanks.
    // Dropping blanks where a line wraps must not reach those at a paragraph's start.
    MemoReport r({{"a", QStringLiteral("   recuado\nsem recuo\n  outro")}});
    Generator g(r.s->report);
    g.generateAll();
    const auto lines = g.page(0)->textsOf("memo");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->text, QStringLiteral("   recuado"));
    EXPECT_EQ(lines[1]->text, QStringLiteral("sem recuo"));
    EXPECT_EQ(lines[2]->text, QStringLiteral("  outro"));
}

TEST(Pagination, RowRunningOverAPageBreakContinuesWithItsRulesRedrawn) {
    std::vector<std::vector<QVariant>> d;
    // 48 rows of 5 mm take 240 of the body's 254.3 mm.
    for (int i = 0; i < 48; ++i)
        d.push_back({QStringLiteral("r%1").arg(i), "x"});
    d.push_back({"tall", words(40)}); // about 20 lines of 8 pt: does not fit in the 14.3 mm left
    d.push_back({"after", "x"});
    MemoReport r(std::move(d));
    Generator g(r.s->report);
    g.generateAll();
    ASSERT_EQ(g.pageCount(), 2);
    // Each short row prints a single "x", so anything above 48 memo texts on page 0 comes from the
    // tall row.
    const auto memo0 = g.page(0)->textsOf("memo"), memo1 = g.page(1)->textsOf("memo");
    EXPECT_GT(memo0.size(), 48u);   // part of the tall row's lines on page 1
    EXPECT_GE(memo1.size(), 2u);    // the rest continues on page 2
    // 280650 um, where the page footer begins. It equals the body's top plus its height, 26350 +
    // 254300.
    const Um bodyBottom = 297000_um - 6350_um - 10000_um;
    for (const TextOp* t : memo0)
        EXPECT_LE(t->top + t->height, bodyBottom);
    EXPECT_EQ(memo1.front()->top, kBodyTop); // continuation starts at the top of the body

    // Counts only the rules that start exactly at the body's top. The row after the tall one has
    // its own ruleA and ruleB further down the same page, and these must not be mixed in.
    auto startsAtBodyTop = [](const std::vector<const LineOp*>& v) {
        return std::count_if(v.begin(), v.end(), [](const LineOp* l) { return l->y1 == kBodyTop; });
    };
    EXPECT_EQ(startsAtBodyTop(g.page(1)->linesOf("ruleA")), 1); // redrawn on the continuation
    EXPECT_EQ(startsAtBodyTop(g.page(1)->linesOf("ruleB")), 0); // flagged not to be redrawn
    for (const LineOp* l : g.page(0)->linesOf("ruleA"))
        EXPECT_LE(l->y2, bodyBottom);
    // The next row follows the continuation on page 2.
    const TextOp* after = findText(*g.page(1), "txtV", "after");
    ASSERT_TRUE(after);
    // The last memo text on page 2 is the "x" of this very row, so the one before it is the tall
    // row's last line.
    EXPECT_GT(after->top, memo1[memo1.size() - 2]->top);
}

TEST(Items, AutoSizeRightAlignedWidensToTheLeftAndFixedBoxesCut) {
    auto data = rows({"V"}, {{"um texto bem mais longo que a caixa"}});
    SimpleReport s(data.get());
    auto& title = s.header->add<Label>("title");
    title.setBounds(100000_um, 2000_um, 20000_um, 6000_um);
    title.caption = "Escala de Abate - Previsão";
    title.font = {"Arial", 16, true, false};
    title.alignment = HAlign::Right;
    // The caption at 16 pt bold is wider than its 20 mm box. Right alignment pins the right edge
    // at 120 mm, so the extra width goes to the left; the left-aligned label below keeps its left
    // edge instead.
    title.autoSize = true;
    auto& left = s.header->add<Label>("leftAuto");
    left.setBounds(10000_um, 8000_um, 1000_um, 4000_um);
    left.caption = "Usuário";
    left.autoSize = true;
    // Narrowed from 40 mm, so the 35 characters cannot fit and the text is cut at its end.
    s.value->width = 10000_um;
    Generator g(s.report);
    g.generateAll();
    const Um ml = s.report.pageSetup.marginLeft;
    const TextOp* t = g.page(0)->textsOf("title").at(0);
    EXPECT_EQ(t->text, title.caption);
    // The right edge is a sum of two stored values, so 1 um either way is allowed for rounding.
    EXPECT_LE((t->x + t->width - (ml + 120000_um)).value(), 1);
    EXPECT_GE((t->x + t->width - (ml + 120000_um)).value(), -1);
    EXPECT_LT(t->x, ml + 100000_um);
    EXPECT_EQ(g.page(0)->textsOf("leftAuto").at(0)->x, ml + 10000_um);
    const TextOp* v = g.page(0)->textsOf("txtV").at(0);
    EXPECT_TRUE(QString("um texto bem mais longo que a caixa").startsWith(v->text));
    EXPECT_LT(v->text.size(), 30);
    EXPECT_LE(v->width, 10000_um);
}

TEST(Items, AlignmentAndVerticalCentring) {
    struct Case { HAlign a; bool vcenter; };
    for (const Case c : {Case{HAlign::Left, false}, Case{HAlign::Right, false}, Case{HAlign::Center, true}}) {
        auto data = rows({"V"}, {{"12"}});
        SimpleReport s(data.get());
        s.value->alignment = c.a;
        s.value->centerVertically = c.vcenter;
        Generator g(s.report);
        g.generateAll();
        const TextOp* t = g.page(0)->textsOf("txtV").at(0);
        // The left margin plus the item's own 1 mm gives 7350; a 40 mm box then ends at 47350.
        const Um boxL = 6350_um + 1000_um, boxR = boxL + 40000_um;
        if (c.a == HAlign::Left) {
            EXPECT_EQ(t->x, boxL);
        } else if (c.a == HAlign::Right) {
            EXPECT_LE((boxR - (t->x + t->width)).value(), 1);
        } else {
            // Centred means equal gaps on both sides; the 2 um leave room for rounding.
            EXPECT_LE(std::abs(((t->x - boxL) - (boxR - t->x - t->width)).value()), 2);
        }
        const Um boxTop = kBodyTop + 500_um;
        if (c.vcenter) {
            EXPECT_LE(std::abs(((t->top - boxTop) - (boxTop + 4000_um - t->top - t->height)).value()), 2);
        } else {
            EXPECT_EQ(t->top, boxTop);
        }
    }
}

TEST(Items, RepeatedValueIsSuppressed) {
    auto data = rows({"V"}, {{"A"}, {"A"}, {"B"}, {"B"}, {"A"}});
    SimpleReport s(data.get());
    s.value->suppressRepeated = true;
    Generator g(s.report);
    g.generateAll();
    // A value is compared with the row before it, not with all earlier ones, so the final "A"
    // prints again after the "B" rows.
    EXPECT_EQ(textsByPage(g, "txtV")[0], QStringList({"A", "B", "A"}));
    // Row positions are kept: the second "B"-less row leaves a gap.
    EXPECT_EQ(findText(*g.page(0), "txtV", "B")->top, kBodyTop + 5000_um * 2 + 500_um);
}

// A report whose summary band prints the sum of N over all rows. V holds the same number as text,
// and each row adds 5 mm, so the number of values also sets the number of pages.
struct SumReport {
    std::unique_ptr<MemoryPipeline> data;
    std::unique_ptr<SimpleReport> s;
    explicit SumReport(const std::vector<int>& values) {
        std::vector<std::vector<QVariant>> d;
        for (int v : values)
            d.push_back({QString::number(v), v});
        data = rows({"V", "N"}, std::move(d));
        s = std::make_unique<SimpleReport>(data.get());
        Band& sum = s->report.setSummaryBand("sum", 6000_um);
        auto& calc = sum.add<DBCalc>("total");
        calc.setBounds(50000_um, 500_um, 20000_um, 4000_um);
        calc.field = "N";
        calc.displayFormat = "#,0;-#,0";
    }
};

TEST(Totals, RunningSumOverAllPagesWithDisplayFormat) {
    esc::FormatSettings saved = esc::FormatSettings::global();
    esc::FormatSettings::global().thousandSeparator = '.';
    struct Case { std::vector<int> values; QString expected; int pages; };
    const Case cases[] = {
        {std::vector<int>(120, 1000), "120.000", 3},
        {{-1500, -2000}, "-3.500", 1},
        {{5, -5}, "0", 1},
    };
    for (const Case& c : cases) {
        SumReport r(c.values);
        Generator g(r.s->report);
        g.generateAll();
        // 120 rows fill two pages of 50 and leave 20 for the third, where the summary prints 120 x
        // 1000.
        ASSERT_EQ(g.pageCount(), c.pages);
        EXPECT_EQ(g.page(c.pages - 1)->textOf("total"), c.expected);
        // A second generation starts the sums again.
        g.reset();
        g.generateAll();
        EXPECT_EQ(g.page(c.pages - 1)->textOf("total"), c.expected);
    }
    esc::FormatSettings::global() = saved;
}

// One detail row and a growing summary band with two regions: obs holds a memo framed by two
// rules, and sig, below it, must follow when obs grows.
struct RegionReport {
    std::unique_ptr<MemoryPipeline> data = rows({"V"}, {{"a"}});
    SimpleReport s{data.get()};
    Region* obs;
    Region* sig;
    Memo* memo;
    RegionReport() {
        Band& sum = s.report.setSummaryBand("sum", 30000_um);
        sum.canGrow = true;
        // Placed at the very top of the band, so its printed top tells the tests where the band
        // starts.
        auto& anchor = sum.add<Label>("anchor");
        anchor.setBounds(0_um, 0_um, 10000_um, 1500_um);
        anchor.caption = "Total";
        obs = &sum.add<Region>("obs");
        obs->setBounds(0_um, 2000_um, 60000_um, 10000_um);
        memo = &obs->add<Memo>("obsMemo");
        // Items in a region are measured from the band's corner, not the region's: 3 mm here is 1
        // mm below the region's top at 2 mm.
        memo->setBounds(1000_um, 3000_um, 50000_um, 4000_um);
        memo->alignment = HAlign::Justify;
        auto& bottom = obs->add<Line>("obsBottom");
        bottom.position = LinePosition::Bottom;
        bottom.setBounds(0_um, 11000_um, 60000_um, 1000_um);
        // The bottom rule moves down whole when the region grows, while the side rule below keeps
        // its top and gets longer.
        bottom.shiftWithParent = true;
        auto& side = obs->add<Line>("obsSide");
        side.position = LinePosition::Left;
        side.setBounds(0_um, 2000_um, 1000_um, 10000_um);
        side.stretchWithParent = true;
        sig = &sum.add<Region>("sig");
        sig->setBounds(0_um, 15000_um, 60000_um, 5000_um);
        // Keeps the designed gap of 15 - 12 = 3 mm between the bottom of obs and the top of sig,
        // however far obs grows.
        sig->shiftRelativeTo = obs;
        auto& cap = sig->add<Label>("sigCaption");
        cap.setBounds(10000_um, 16000_um, 30000_um, 3000_um);
        cap.caption = "Inspetor da Rastreabilidade";
    }
};

TEST(Regions, RegionKeepsItsDistanceBelowAGrowingRegion) {
    RegionReport r;
    r.memo->text = words(30) + "\n\nfim";
    Generator g(r.s.report);
    g.generateAll();
    const auto pHeld = g.page(0);
    const Page& p = *pHeld;
    const Um bandTop = p.textsOf("anchor").at(0)->top;
    const auto lines = p.textsOf("obsMemo"); // justified: one run per word
    // Collapses the runs of a line into one entry by skipping a run whose top equals the last one
    // stored.
    std::vector<Um> tops;
    for (const TextOp* t : lines)
        if (tops.empty() || tops.back() != t->top)
            tops.push_back(t->top);
    ASSERT_GE(tops.size(), 3u);
    EXPECT_EQ(lines.back()->text, "fim");
    const Um lh = tops[1] - tops[0];
    // An empty line draws no text and so has no entry in tops. If the words took four lines, tops
    // would hold five entries, lineCount would be 6, and "fim" would stand five pitches below the
    // first line.
    const qint64 lineCount = qint64(tops.size()) + 1; // the empty line is kept
    EXPECT_EQ(tops.back() - tops.front(), lh * (lineCount - 1));
    // The memo does not shrink below its designed 4 mm.
    const Um memoHeight = max(4000_um, lh * lineCount);
    const Um growth = memoHeight - 4000_um;
    EXPECT_EQ(p.textsOf("sigCaption").at(0)->top, bandTop + 16000_um + growth);
    const LineOp* bottom = p.linesOf("obsBottom").at(0);
    // y1 is the middle of the stroke, so half the weight is added to reach its lower edge, which
    // lies on the bottom of the box at 11 + 1 = 12 mm plus the growth.
    EXPECT_EQ(bottom->y1 + bottom->weight / 2, bandTop + 12000_um + growth);
    const LineOp* side = p.linesOf("obsSide").at(0);
    EXPECT_EQ(side->y2 - side->y1, 10000_um + growth);
    // Justified: the first line fills the memo's width, the paragraph's last line does not.
    const TextOp* lastOfFirstLine = nullptr;
    for (const TextOp* t : lines)
        if (t->top == tops[0])
            lastOfFirstLine = t;
    // The memo's right edge is 1 + 50 = 51 mm from the left margin, and the first line's last word
    // must end there.
    EXPECT_LE(std::abs((lastOfFirstLine->x + lastOfFirstLine->width - (6350_um + 51000_um)).value()), 2);
    const TextOp* fim = lines.back();
    EXPECT_EQ(fim->x, 6350_um + 1000_um);
}

TEST(Regions, HiddenRegionPrintsNothingAndTheNextKeepsItsPlace) {
    RegionReport r;
    // Enough text to make the region grow if it printed. Hidden, it must neither push the next
    // region down nor let it move up, so the caption stays at its designed 16 mm.
    r.memo->text = words(30);
    r.obs->visible = false;
    Generator g(r.s.report);
    g.generateAll();
    const auto pHeld = g.page(0);
    const Page& p = *pHeld;
    EXPECT_TRUE(p.textsOf("obsMemo").empty());
    EXPECT_TRUE(p.linesOf("obsBottom").empty());
    const Um bandTop = p.textsOf("anchor").at(0)->top;
    EXPECT_EQ(p.textsOf("sigCaption").at(0)->top, bandTop + 16000_um);
}

// 45 detail rows and a summary band that contains a sub-report with its own data, title, rows and
// summary. The handlers capture this, so the fixture must stay where it was built while a report
// uses it.
struct SubReportFixture {
    std::unique_ptr<MemoryPipeline> data = groupedRows({45});
    std::unique_ptr<MemoryPipeline> legend = rows({"L"}, {{"old"}});
    SimpleReport s{data.get()};
    SubReport* sub;
    QStringList events;
    SubReportFixture() {
        Band& sum = s.report.setSummaryBand("sum", 2000_um);
        sum.canGrow = true;
        auto& tot = sum.add<Label>("tot");
        tot.setBounds(0_um, 0_um, 10000_um, 1000_um);
        tot.caption = "Total";
        sub = &sum.add<SubReport>("sub");
        // Only 1 mm high by design; the room it really needs comes from the child's bands, which
        // is why the summary band can grow.
        sub->setBounds(0_um, 1000_um, 100000_um, 1000_um);
        Report& c = sub->childReport();
        c.setPipeline(legend.get());
        auto& title = c.setTitleBand("subTitleBand", 5000_um).add<Label>("subTitle");
        title.setBounds(0_um, 0_um, 20000_um, 4000_um);
        title.caption = "Habilitações";
        auto& l = c.setDetailBand("subDetail", 5000_um).add<DBText>("subL");
        l.setBounds(0_um, 0_um, 20000_um, 4000_um);
        l.field = "L";
        Band& subSum = c.setSummaryBand("subSum", 5000_um);
        auto& end = subSum.add<Label>("subEnd");
        end.setBounds(0_um, 0_um, 20000_um, 4000_um);
        end.caption = "fim";
        // Handlers record the order; the summary reopens the legend before the sub-report reads it.
        s.report.beforePrint = [this] { events << "report"; };
        s.header->beforePrint = [this] { events << "header"; };
        s.detail->beforePrint = [this] { events << "detail"; };
        s.footer->beforePrint = [this] { events << "footer"; };
        sum.beforePrint = [this] {
            events << "summary";
            std::vector<std::vector<QVariant>> rowsData;
            // With the single old row the child would need 5 + 5 + 5 = 15 mm and fit on the first
            // page; with six it needs 40 and does not. Measuring it before this handler ran would
            // choose the wrong page.
            for (int i = 0; i < 6; ++i)
                rowsData.push_back({QStringLiteral("new%1").arg(i)});
            legend->setData({"L"}, rowsData);
        };
        subSum.beforePrint = [this] { events << "subSummary"; };
    }
};

TEST(SubReports, KeptTogetherStartsOnTheNextPageWithHeaderAndFooter) {
    // 45 rows leave 29.3 mm; the sub-report needs 5 + 6 x 5 + 5 = 40 mm.
    for (bool keep : {true, false}) {
        SubReportFixture f;
        f.sub->keepTogether = keep;
        Generator g(f.s.report);
        g.generateAll();
        ASSERT_EQ(g.pageCount(), 2);
        EXPECT_EQ(pageOfText(g, "tot", "Total"), 0);
        // When not kept together, the title and four rows, 25 mm, stay on page 0. The fifth row no
        // longer fits, so the last two rows and "fim" go to page 1, where "fim" is in both cases.
        EXPECT_EQ(pageOfText(g, "subTitle", "Habilitações"), keep ? 1 : 0);
        EXPECT_EQ(pageOfText(g, "subL", "new0"), keep ? 1 : 0);
        // -1 means the text is on no page: the handler replaced that row before the child read its
        // data.
        EXPECT_EQ(pageOfText(g, "subL", "old"), -1);
        EXPECT_EQ(pageOfText(g, "subEnd", "fim"), 1);
        // Page header and footer also on the summary's page.
        EXPECT_EQ(g.page(1)->textOf("lblHeader"), "Cabecalho");
        EXPECT_EQ(g.page(1)->textOf("pageNo"), "2");
        if (keep) {
            EXPECT_EQ(g.page(1)->textsOf("subTitle").at(0)->top, kBodyTop);
        }
    }
}

TEST(Events, BeforePrintHandlersRunInGenerationOrder) {
    SubReportFixture f;
    // This destroys the pipeline the report was built with, so the report must be given the new
    // one before anything is generated.
    f.data = groupedRows({2});
    f.s.report.setPipeline(f.data.get());
    Group& grp = f.s.report.addGroup("grp", "G");
    grp.footer().beforePrint = [&] { f.events << "groupFooter"; };
    Generator g(f.s.report);
    g.generateAll();
    // The sub-report's summary comes before the page footer, which runs last, when the page is
    // closed.
    EXPECT_EQ(f.events, QStringList({"report", "header", "detail", "detail", "groupFooter", "summary", "subSummary", "footer"}));
}

TEST(Pagination, PageHeaderShowsTheRowAtWhichThePageStarts) {
    auto data = groupedRows({60});
    SimpleReport s(data.get());
    auto& hv = s.header->add<DBText>("hv");
    hv.setBounds(0_um, 10000_um, 20000_um, 4000_um);
    hv.field = "V";
    Generator g(s.report);
    g.generateAll();
    ASSERT_EQ(g.pageCount(), 2);
    EXPECT_EQ(g.page(0)->textOf("hv"), "r0");
    // A page holds 50 rows, so the header of the second is laid out while r50 is the current row.
    EXPECT_EQ(g.page(1)->textOf("hv"), "r50");
    EXPECT_EQ(g.page(0)->textOf("pageNo"), "1");
}

TEST(Pagination, EmptyDataGivesOneBlankPage) {
    auto data = rows({"V"}, {});
    SimpleReport s(data.get());
    s.report.setSummaryBand("sum", 5000_um).add<Label>("never").caption = "x";
    bool reportHandler = false;
    s.report.beforePrint = [&] { reportHandler = true; };
    Generator g(s.report);
    g.generateAll();
    // Without rows neither the page header nor the summary prints, yet one page of full paper size
    // is delivered and the report's own handler still runs.
    ASSERT_EQ(g.pageCount(), 1);
    EXPECT_TRUE(g.page(0)->isBlank());
    EXPECT_EQ(g.page(0)->width, 210000_um);
    EXPECT_EQ(g.page(0)->height, 297000_um);
    EXPECT_TRUE(reportHandler);
}

TEST(Generation, IncrementalAndRestartableAfterAnError) {
    auto data = groupedRows({500});
    SimpleReport s(data.get());
    Generator g(s.report);
    QSignalSpy added(&g, &Generator::pageAdded);
    // True means there is more to generate: with 0 the run stops after at most two of the ten
    // pages.
    EXPECT_TRUE(g.generateUntil(0));
    EXPECT_FALSE(g.finished());
    EXPECT_LT(g.pageCount(), 3);
    EXPECT_EQ(added.count(), g.pageCount());
    g.generateAll();
    EXPECT_TRUE(g.finished());
    EXPECT_EQ(g.pageCount(), 10);
    // The second call goes on from where the first stopped, so each page is announced once and
    // none twice.
    EXPECT_EQ(added.count(), 10);

    int n = 0;
    // n lives outside the generator and is not set back by a reset. The handler therefore throws
    // just once, at the 120th row, which falls on the third page.
    s.detail->beforePrint = [&] { if (++n == 120) throw esc::Exception("falha"); };
    g.reset();
    EXPECT_THROW(g.generateAll(), esc::Exception);
    // The error passes out to the caller and the pages already made are dropped, so the next call
    // starts from the first row without another reset.
    EXPECT_EQ(g.pageCount(), 0);
    EXPECT_FALSE(g.finished());
    g.generateAll(); // handler no longer throws (n > 120)
    EXPECT_EQ(g.pageCount(), 10);
}

TEST(Model, LookUpByNameThroughRegionsAndSubReports) {
    SubReportFixture f;
    RegionReport r;
    // Comparing addresses shows that both look-ups reach the same label, not two with equal
    // contents.
    EXPECT_EQ(&f.s.report.item<Label>("subTitle"), &f.sub->childReport().item<Label>("subTitle"));
    EXPECT_EQ(r.s.report.findItem<Label>("sigCaption")->caption, "Inspetor da Rastreabilidade");
    EXPECT_EQ(r.s.report.findItem<Memo>("sigCaption"), nullptr); // wrong type
    // findItem answers with null where item throws, so item suits names that must exist.
    EXPECT_THROW(r.s.report.item<Label>("nope"), esc::Exception);
    EXPECT_EQ(&f.s.report.band("subSum"), f.sub->childReport().summaryBand());
    // An item inside a region still reports the report that owns the band.
    EXPECT_EQ(r.s.report.item<Label>("sigCaption").report(), &r.s.report);
    PageSetup ps;
    ps.orientation = Orientation::Landscape;
    EXPECT_EQ(ps.paperWidth(), 297000_um);
    // Landscape swaps the paper's sides; the default margins then leave 297 - 2 x 6.35 = 284.3 mm.
    EXPECT_EQ(ps.printableWidth(), 284300_um);
}

} // namespace
