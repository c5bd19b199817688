/*
 * Drives a visible Viewer through printToDevices and checks paging, idle-time generation, zoom and
 * recovery from an error. The report is attached with setReport first, and printing then shows
 * page 1. Later pages are produced while the event loop is idle or, with background generation
 * switched off, are already counted when printToDevices returns.
 */
#include "fixture.h"
#include "platform/report/printing.h"
#include "platform/report/viewer.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace esc::report;
using namespace esc::report::test;

namespace {

// Member order matters: s reads from data, and v is given the address of s.report. C++ destroys
// members in reverse, so the viewer goes first and the rows last.
struct ViewerFixture {
    std::unique_ptr<MemoryPipeline> data = groupedRows({230}); // 5 pages
    SimpleReport s{data.get()};
    Viewer v;
    ViewerFixture() {
        v.resize(800, 600);
        v.show();
        v.setReport(&s.report);
    }
};

TEST(Viewer, PrintToDevicesShowsTheFirstPageAndNavigates) {
    ViewerFixture f;
    // The spies connect after the fixture has called setReport, so they count signals from
    // printToDevices onward.
    QSignalSpy pages(&f.v, &Viewer::pageChanged);
    QSignalSpy status(&f.v, &Viewer::statusChanged);
    printToDevices(f.s.report);
    EXPECT_GE(f.v.pageCount(), 1);
    EXPECT_EQ(f.v.AbsolutePageNo(), 1);
    EXPECT_GE(status.count(), 1);

    f.v.NextPage();
    EXPECT_EQ(f.v.AbsolutePageNo(), 2);
    f.v.GotoPage(4);
    EXPECT_EQ(f.v.AbsolutePageNo(), 4);
    f.v.PriorPage();
    EXPECT_EQ(f.v.AbsolutePageNo(), 3);
    f.v.LastPage();
    EXPECT_EQ(f.v.AbsolutePageNo(), 5);
    EXPECT_EQ(f.v.Status(), "Página 5 de 5");
    f.v.NextPage(); // no page beyond the last
    EXPECT_EQ(f.v.AbsolutePageNo(), 5);
    // Neither this call nor the NextPage above may emit pageChanged, as the page stays 5. The 6
    // signals counted below are for pages 1, 2, 4, 3, 5 and 1.
    f.v.GotoPage(99);
    EXPECT_EQ(f.v.AbsolutePageNo(), 5);
    f.v.FirstPage();
    EXPECT_EQ(f.v.AbsolutePageNo(), 1);
    EXPECT_EQ(pages.count(), 6); // first page shown + five changes
}

TEST(Viewer, IdleTimeGenerationCompletesTheReport) {
    ViewerFixture f;
    printToDevices(f.s.report);
    // qWaitFor runs the event loop, which idle-time generation needs in order to advance.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.v.generator()->finished(); }, 5000));
    EXPECT_EQ(f.v.pageCount(), 5);
}

TEST(Viewer, ZoomSettingsAndScrollBars) {
    ViewerFixture f;
    f.v.setBackgroundGeneration(false);
    printToDevices(f.s.report);
    f.v.setZoomSetting(ZoomSetting::PageWidth);
    EXPECT_LE(f.v.pageWidthPx(), f.v.clientWidth());
    EXPECT_GT(f.v.pageHeightPx(), f.v.clientHeight());
    QScrollBar* vb = f.v.verticalScrollBar();
    EXPECT_EQ(vb->maximum(), f.v.pageHeightPx() - f.v.clientHeight());
    vb->setValue(vb->maximum() + 100); // clamped
    EXPECT_EQ(vb->value(), vb->maximum());
    f.v.NextPage(); // a new page starts at its top
    EXPECT_EQ(vb->value(), 0);

    f.v.setZoomSetting(ZoomSetting::WholePage);
    EXPECT_LE(f.v.pageHeightPx(), f.v.clientHeight());
    EXPECT_EQ(vb->maximum(), 0);

    f.v.setZoomPercentage(100);
    const int h100 = f.v.pageHeightPx();
    f.v.setZoomPercentage(50);
    EXPECT_EQ(f.v.zoomSetting(), ZoomSetting::Percentage);
    // At 96 dpi, for example, the page is 297 / 25.4 * 96 = 1122.5 px high at 100 % and about 561
    // px at 50 %. The 60 px of dead space do not scale, so they are taken off before halving.
    EXPECT_NEAR(f.v.pageHeightPx() - 60, (h100 - 60) / 2, 1); // 30 px dead space on each side
    EXPECT_NEAR(h100 - 60, 297.0 / 25.4 * f.v.logicalDpiY(), 2);
    f.v.grab(); // paints the visible page
}

TEST(Viewer, APageShownAgainAfterManyOthersLooksAsBefore) {
    std::unique_ptr<MemoryPipeline> data = groupedRows({600}); // 14 pages
    SimpleReport s(data.get());
    Viewer v;
    v.resize(800, 600);
    v.show();
    v.setReport(&s.report);
    v.setBackgroundGeneration(false);
    printToDevices(s.report);
    // Pages not on screen are kept packed, and unpacked when shown again.
    EXPECT_EQ(v.generator()->pageStore(), Generator::PageStore::Compact);
    ASSERT_GE(v.pageCount(), 12);
    v.GotoPage(2);
    const QImage before = v.viewport()->grab().toImage();
    // Each page is drawn on screen in turn (over the same page image), then page 2 again.
    for (int p = 3; p <= v.pageCount(); ++p) {
        v.GotoPage(p);
        EXPECT_NE(v.viewport()->grab().toImage(), before) << "page " << p;
    }
    v.GotoPage(2);
    EXPECT_EQ(v.AbsolutePageNo(), 2);
    EXPECT_EQ(v.viewport()->grab().toImage(), before);
}

TEST(Viewer, ErrorOfGenerationPropagatesAndCanBeRetried) {
    ViewerFixture f;
    f.v.setBackgroundGeneration(false);
    bool fail = true;
    // The hook reads fail by reference, so clearing the flag lets the second print succeed with
    // the same report and viewer.
    f.s.report.beforePrint = [&] { if (fail) throw std::runtime_error("sem conexão"); };
    EXPECT_THROW(printToDevices(f.s.report), std::runtime_error);
    fail = false;
    printToDevices(f.s.report);
    EXPECT_EQ(f.v.pageCount(), 5);
}

} // namespace
