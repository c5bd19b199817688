#include "framework/C_Print_Form7.h"
#include "framework/Controls.h"
#include "framework/NumEdit.h"
#include "framework/U_Preview7.h"
#include "framework_test_support.h"
#include "platform/app/testing.h"
#include "platform/common/errors.h"
#include "platform/report/model.h"
#include "platform/report/pipeline.h"
#include "platform/report/viewer.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <memory>

using namespace esc::framework;
using namespace esc::framework::testsupport;
using esc::app::testing::BeepCounter;
using esc::app::testing::MessageCapture;
using esc::app::testing::OnModal;
namespace rpt = esc::report;
using rpt::operator""_um;

namespace {

// A one-column report whose detail rows are 20 mm high: 14 rows to an A4 page.
struct PagedReport {
    rpt::MemoryPipeline rows;
    rpt::Report report{QStringLiteral("ppRelatorio")};
    explicit PagedReport(int count)
    {
        std::vector<std::vector<QVariant>> data;
        for (int i = 1; i <= count; ++i)
            data.push_back({i});
        rows.setData({QStringLiteral("N")}, std::move(data));
        report.setPipeline(&rows);
        auto& detail = report.setDetailBand(QStringLiteral("ppDetailBand1"), 20000_um);
        auto& text = detail.add<rpt::DBText>(QStringLiteral("ppDBText1"));
        text.setBounds(0_um, 0_um, 50000_um, 5000_um);
        text.field = QStringLiteral("N");
    }
};

class PreviewTest : public WidgetTest {
protected:
    // Runs Execute on a new window; `checks` runs while the window is showing, then the window is
    // closed (unless the checks closed it). Returns whether the checks ran.
    bool preview(rpt::Report& report, const std::function<void(TCF_Preview7&)>& checks)
    {
        TCF_Preview7 window;
        OnModal driver([&](QWidget* w) {
            EXPECT_EQ(w, &window);
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            checks(window);
            if (window.isVisible())
                window.close();
        });
        window.Execute(report);
        return driver.fired();
    }
    static int page(TCF_Preview7& w) { return w.ppViewer1->AbsolutePageNo(); }
};

} // namespace

TEST_F(PreviewTest, OpensOnPageOneAtPageWidthGeneratedWithoutUserAction)
{
    PagedReport r(60);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        EXPECT_TRUE(w.executed());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Visualização"));
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(w.NumEdit1->hasFocus());
        EXPECT_EQ(w.NumEdit1->text(), QStringLiteral("1"));
        EXPECT_EQ(page(w), 1);
        EXPECT_GE(w.ppViewer1->pageCount(), 1);
        EXPECT_EQ(w.ppViewer1->zoomSetting(), rpt::ZoomSetting::PageWidth);
        EXPECT_EQ(w.AdrockComboBox1->currentIndex(), 0);
        EXPECT_EQ(w.AdrockComboBox1->count(), 9);
        EXPECT_EQ(w.L_Status->text(), w.ppViewer1->Status());
        EXPECT_NE(w.L_Status->text(), QStringLiteral("..."));
    }));
    EXPECT_EQ(r.report.screen(), nullptr); // the viewer let go of the report
}

TEST_F(PreviewTest, TypedPageIsShownOnEnterAndOnTab)
{
    auto scope = commaLocale();
    PagedReport r(60);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        BeepCounter beeps;
        QTest::keyClicks(w.NumEdit1, QStringLiteral("3"));
        QTest::keyClick(w.NumEdit1, Qt::Key_Return);
        EXPECT_EQ(page(w), 3);
        EXPECT_EQ(w.NumEdit1->text(), QStringLiteral("3"));
        EXPECT_EQ(beeps.count(), 1); // the Enter character itself is refused by the box

        w.NumEdit1->selectAll();
        QTest::keyClicks(w.NumEdit1, QStringLiteral("2"));
        QTest::keyClick(w.NumEdit1, Qt::Key_Tab);
        EXPECT_FALSE(w.NumEdit1->hasFocus());
        EXPECT_EQ(page(w), 2);
    }));
}

TEST_F(PreviewTest, FractionalPageNumberShowsTheConversionErrorAndKeepsThePage)
{
    auto scope = commaLocale();
    PagedReport r(60);
    MessageCapture boxes;
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        w.NumEdit1->setText(QStringLiteral("2,5"));
        QTest::keyClick(w.NumEdit1, Qt::Key_Return);
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.messages()[0].text, QStringLiteral("'2,5' não é um valor inteiro válido"));
        EXPECT_EQ(page(w), 1);
    }));
    EXPECT_EQ(TCF_Preview7::floatToStr(3), QStringLiteral("3"));
    EXPECT_THROW(TCF_Preview7::strToInt(QStringLiteral("1E20")), esc::EConvertError);
}

TEST_F(PreviewTest, KeyboardScrollsAndTurnsPages)
{
    PagedReport r(60);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        QScrollBar* v = w.ppViewer1->verticalScrollBar();
        ASSERT_GT(v->maximum(), 0) << "page width zoom should make the page taller than the view";
        // Page Down scrolls down the page, then turns to the top of the next one.
        int presses = 0;
        while (page(w) == 1 && presses < 200) {
            QTest::keyClick(w.NumEdit1, Qt::Key_PageDown);
            ++presses;
        }
        EXPECT_EQ(page(w), 2);
        EXPECT_EQ(v->value(), 0);
        EXPECT_GT(presses, 1);
        EXPECT_EQ(w.NumEdit1->Value(), 2);
        // Page Up at the top goes to the bottom of the previous page.
        QTest::keyClick(w.NumEdit1, Qt::Key_PageUp);
        EXPECT_EQ(page(w), 1);
        EXPECT_EQ(v->value(), v->maximum());
        QTest::keyClick(w.NumEdit1, Qt::Key_Up);
        EXPECT_EQ(v->value(), v->maximum() - v->singleStep());
        QTest::keyClick(w.NumEdit1, Qt::Key_Home);
        EXPECT_EQ(v->value(), 0);
        QTest::keyClick(w.NumEdit1, Qt::Key_Down);
        EXPECT_EQ(v->value(), v->singleStep());
        QTest::keyClick(w.NumEdit1, Qt::Key_End);
        EXPECT_EQ(v->value(), v->maximum());
        EXPECT_EQ(page(w), 1);

        QTest::keyClick(w.NumEdit1, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(page(w), 5);
        EXPECT_EQ(w.ppViewer1->pageCount(), 5);
        QTest::keyClick(w.NumEdit1, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(page(w), 1);
        w.SpeedButton5->click();
        v->setValue(v->maximum());
        QTest::keyClick(w.NumEdit1, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(page(w), 2);
        EXPECT_EQ(v->value(), 0);
    }));
}

TEST_F(PreviewTest, PageButtons)
{
    PagedReport r(60);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        const std::vector<std::pair<TSpeedButton*, int>> steps = {
            {w.SpeedButton6, 5}, {w.SpeedButton4, 4}, {w.SpeedButton3, 1}, {w.SpeedButton5, 2}};
        for (const auto& [button, expected] : steps) {
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(page(w), expected) << button->toolTip().toStdString();
            EXPECT_EQ(w.NumEdit1->Value(), expected);
        }
    }));
}

TEST_F(PreviewTest, ZoomItemsApplyAndGiveTheFocusBackToThePageBox)
{
    struct Case {
        int index;
        rpt::ZoomSetting setting;
        int percent;
    };
    const Case cases[] = {
        {1, rpt::ZoomSetting::WholePage, -1}, {2, rpt::ZoomSetting::Percentage, 100},
        {3, rpt::ZoomSetting::Percentage, 10}, {4, rpt::ZoomSetting::Percentage, 25},
        {5, rpt::ZoomSetting::Percentage, 50}, {6, rpt::ZoomSetting::Percentage, 75},
        {7, rpt::ZoomSetting::Percentage, 100}, {8, rpt::ZoomSetting::Percentage, 150},
        {0, rpt::ZoomSetting::PageWidth, -1},
    };
    PagedReport r(20);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        double normal = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(w.AdrockComboBox1->itemText(c.index).toStdString());
            w.AdrockComboBox1->setFocus();
            w.AdrockComboBox1->setCurrentIndex(c.index);
            emit w.AdrockComboBox1->activated(c.index);
            EXPECT_EQ(w.ppViewer1->zoomSetting(), c.setting);
            if (c.percent > 0) {
                EXPECT_EQ(w.ppViewer1->zoomPercentage(), c.percent);
            }
            EXPECT_TRUE(w.NumEdit1->hasFocus());
            if (c.index == 2)
                normal = w.ppViewer1->scale();
            if (c.index == 7) {
                EXPECT_DOUBLE_EQ(w.ppViewer1->scale(), normal);
            }
        }
    }));
}

TEST_F(PreviewTest, MenuShortcuts)
{
    PagedReport r(20);
    r.report.showPrintDialog = true;
    bool closedByEsc = false;
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        QTest::keyClick(w.NumEdit1, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(w.AdrockComboBox1->hasFocus());
        QTest::keyClick(w.AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(w.NumEdit1->hasFocus());

        // Ctrl+P prints through the engine's print dialog (cancelled here).
        OnModal cancel([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
        QTest::keyClick(w.NumEdit1, Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(cancel.fired());
        EXPECT_TRUE(w.isVisible());
        w.activateWindow(); // the offscreen platform has no window manager to do it
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));

        QTest::keyClick(w.NumEdit1, Qt::Key_Escape);
        closedByEsc = !w.isVisible();
    }));
    EXPECT_TRUE(closedByEsc);
}

TEST_F(PreviewTest, GenerationErrorIsShownAndRetriedOnTheNextFocus)
{
    PagedReport r(20);
    int attempts = 0;
    r.report.beforePrint = [&] {
        if (++attempts == 1)
            throw esc::Exception(QStringLiteral("Falha ao abrir os dados"));
    };
    MessageCapture boxes;
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.messages()[0].kind, esc::app::MessageKind::Error);
        EXPECT_EQ(boxes.messages()[0].text, QStringLiteral("Falha ao abrir os dados"));
        EXPECT_FALSE(w.executed());
        w.Zoom1->trigger();
        w.Irparapgina1->trigger();
        EXPECT_TRUE(w.executed());
        EXPECT_EQ(attempts, 2);
        EXPECT_GE(w.ppViewer1->pageCount(), 1);
        // Later visits do not generate again.
        w.Zoom1->trigger();
        w.Irparapgina1->trigger();
        EXPECT_EQ(attempts, 2);
    }));
}

TEST_F(PreviewTest, PrintFormPreviewShowsTheReportAndReleasesTheWindow)
{
    auto r = std::make_unique<PagedReport>(20);
    TCF_Print_Form7 form;
    QPointer<TCF_Preview7> seen;
    OnModal closer([&](QWidget* w) {
        seen = qobject_cast<TCF_Preview7*>(w);
        ASSERT_TRUE(seen);
        EXPECT_EQ(F_Preview7, seen.data());
        EXPECT_EQ(seen->ppViewer1->report(), &r->report);
        seen->close();
    });
    form.Preview(&form, r->report);
    ASSERT_TRUE(closer.fired());
    EXPECT_EQ(F_Preview7, nullptr);
    // The report may go before the window's deferred destruction runs.
    ASSERT_FALSE(seen.isNull());
    EXPECT_EQ(seen->ppViewer1->report(), nullptr);
    r.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(seen.isNull());
}

TEST_F(PreviewTest, EveryShowingGeneratesOnce)
{
    PagedReport r(20);
    int generations = 0;
    r.report.beforePrint = [&] { ++generations; };
    TCF_Preview7 window;
    for (int showing = 1; showing <= 2; ++showing) {
        OnModal closer([&](QWidget*) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
            EXPECT_TRUE(window.executed());
            window.Irparapgina1->trigger();
            window.close();
        });
        window.Execute(r.report);
        EXPECT_TRUE(closer.fired());
        EXPECT_EQ(generations, showing);
    }
}
