/*
 * Opens the preview window on paged reports and drives it as a user would, with keys, clicks, the
 * wheel and menu actions, then compares the viewer, the page box, the zoom list and the status
 * text. Most tests go through one fixture helper that runs their checks in a lambda while Execute
 * is showing the window; the tests of repeated showings and of the print form install their own
 * modal hook. Hooks for modal windows, message boxes and file choices have to exist before the
 * action that opens them, because that action does not return until the dialog or window is gone.
 * State read from the window belongs inside the lambda, since the helper's window is destroyed
 * when the helper returns. The saving tests also look at the folder and at the text of the written
 * PDF, and one test starts this same executable again under another screen scale.
 */
#include "framework/C_Print_Form7.h"
#include "framework/Controls.h"
#include "framework/NumEdit.h"
#include "framework/U_Preview7.h"
#include "framework_test_support.h"
#include "preview_test_support.h"
#include "platform/app/testing.h"
#include "platform/common/errors.h"
#include "platform/report/model.h"
#include "platform/report/pipeline.h"
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "platform/report/viewer.h"
#include "support/clipping.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QMenu>
#include <QScreen>
#include <QWheelEvent>
#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace esc::framework;
using namespace esc::framework::testsupport;
using esc::app::testing::BeepCounter;
using esc::app::testing::MessageCapture;
using esc::app::testing::OnModal;
namespace rpt = esc::report;
using rpt::operator""_um;

namespace {

// Fixture for tests that need a preview window on screen. It keeps no data of its own: each call
// of the helper makes a new window, so focus, zoom and page never carry over from one call to the
// next.
class PreviewTest : public WidgetTest {
protected:
    // Runs Execute on a new window; `checks` runs while the window is showing, then the window is
    // closed (unless the checks closed it). Returns whether the checks ran.
    bool preview(rpt::Report& report, const std::function<void(TCF_Preview7&)>& checks)
    {
        TCF_Preview7 window;
        // Installed before Execute, which returns only once the window has closed. An ASSERT
        // failing inside `checks` leaves just that lambda, so the close below still runs and
        // Execute is not left waiting.
        OnModal driver([&](QWidget* w) {
            EXPECT_EQ(w, &window);
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            checks(window);
            if (window.isVisible())
                window.close();
        });
        window.Execute(report);
        // Callers assert this result: if the window never came up, none of their expectations ran,
        // and the test would otherwise pass without having checked anything.
        return driver.fired();
    }
    // Counts from 1, unlike the page indexes of renderPage, releasePage and holds, which start at
    // 0.
    static int page(TCF_Preview7& w) { return w.ppViewer1->AbsolutePageNo(); }
};

} // namespace

// The lambda sends no input at all, so everything it finds was done by opening the window: pages
// generated, focus in the page box, page 1 shown at page width.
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
        // Only a lower bound, since pages may still be waiting to be generated at this point. The
        // full count of five is checked after a jump to the last page, in the keyboard test.
        EXPECT_GE(w.ppViewer1->pageCount(), 1);
        EXPECT_EQ(w.ppViewer1->zoomSetting(), rpt::ZoomSetting::PageWidth);
        EXPECT_EQ(w.AdrockComboBox1->currentIndex(), 0);
        EXPECT_EQ(w.AdrockComboBox1->count(), 9);
        EXPECT_EQ(w.L_Status->text(), w.ppViewer1->Status());
        // The comparison above would also hold if both sides were still "...", so this shows that
        // a real status has arrived.
        EXPECT_NE(w.L_Status->text(), QStringLiteral("..."));
    }));
    EXPECT_EQ(r.report.screen(), nullptr); // the viewer let go of the report
}

TEST_F(PreviewTest, TypedPageIsShownOnEnterAndOnTab)
{
    // Held in a variable so that it lasts to the end of the test and covers the window's whole
    // life.
    auto scope = commaLocale();
    PagedReport r(60);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        BeepCounter beeps;
        // Nothing is selected by hand here because the box opens with its text selected: the 3
        // replaces the 1 instead of making 13 or 31.
        QTest::keyClicks(w.NumEdit1, QStringLiteral("3"));
        QTest::keyClick(w.NumEdit1, Qt::Key_Return);
        EXPECT_EQ(page(w), 3);
        EXPECT_EQ(w.NumEdit1->text(), QStringLiteral("3"));
        EXPECT_EQ(beeps.count(), 1); // the Enter character itself is refused by the box

        w.NumEdit1->selectAll();
        QTest::keyClicks(w.NumEdit1, QStringLiteral("2"));
        // Tab is the other way to confirm a number: leaving the box must turn the page just as
        // Enter does, here from 3 to 2.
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
        // The text is set directly, not typed, so the conversion on Enter is what meets the comma,
        // whatever the box does with single keys.
        w.NumEdit1->setText(QStringLiteral("2,5"));
        QTest::keyClick(w.NumEdit1, Qt::Key_Return);
        // An ASSERT, because the next line reads the first message and there must be one.
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.messages()[0].text, QStringLiteral("'2,5' não é um valor inteiro válido"));
        // A refused number leaves the viewer where it was, and the box drops "2,5" for the page
        // still shown.
        EXPECT_EQ(page(w), 1);
        EXPECT_EQ(w.NumEdit1->text(), QStringLiteral("1"));
    }));
    EXPECT_EQ(TCF_Preview7::floatToStr(3), QStringLiteral("3"));
    // 1E20 has no fraction but is beyond a 64-bit integer, whose largest value is about 9.2E18. It
    // has to be refused, not wrapped round to some other page number.
    EXPECT_THROW(TCF_Preview7::strToInt(QStringLiteral("1E20")), esc::EConvertError);
}

TEST_F(PreviewTest, AfterEnterThePageBoxShowsTheDisplayedPage)
{
    // A typed page out of range is clamped by the viewer; staying on the same page, it reports no
    // page change, and the box must still come back to the page shown.
    struct Case {
        const char* name;
        bool fromLastPage;
        const char* typed; // typed over the selected text ('-' included)
        int expected;
    };
    // With five pages, "99" becomes 5 in both of its rows. From page 1 that is a page change, and
    // from page 5 it is none, so the two rows reach the box's refresh by different ways. "0" and
    // "-1" typed on page 1 both become 1, again without a change.
    const Case cases[] = {
        {"zero on page 1", false, "0", 1},
        {"minus one on page 1", false, "-1", 1},
        {"beyond the last page, on it", true, "99", 5},
        {"beyond the last page, from page 1", false, "99", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagedReport r(60);
        ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
            if (c.fromLastPage)
                QTest::keyClick(w.NumEdit1, Qt::Key_End, Qt::ControlModifier);
            ASSERT_TRUE(w.NumEdit1->hasFocus());
            // The whole text must be selected, also after the jump to the last page; otherwise the
            // typed digits would join the old ones and the case would test another number.
            EXPECT_EQ(w.NumEdit1->selectedText(), w.NumEdit1->text());
            QTest::keyClicks(w.NumEdit1, QString::fromLatin1(c.typed));
            // The out-of-range text stands as typed until Enter; it is not corrected key by key.
            EXPECT_EQ(w.NumEdit1->text(), QString::fromLatin1(c.typed));
            QTest::keyClick(w.NumEdit1, Qt::Key_Return);
            EXPECT_EQ(page(w), c.expected);
            EXPECT_EQ(w.NumEdit1->text(), QString::number(c.expected));
            // The text and the numeric value are read separately, so a box that shows the right
            // page but still holds the old number fails.
            EXPECT_EQ(w.NumEdit1->Value(), c.expected);
        }));
    }
}

// All keys are sent to the page box, which keeps the focus: the scrolling keys have to reach the
// viewer from there. The steps form one chain, each starting from the page and scroll position the
// one before it left.
TEST_F(PreviewTest, KeyboardScrollsAndTurnsPages)
{
    PagedReport r(60);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        QScrollBar* v = w.ppViewer1->verticalScrollBar();
        ASSERT_GT(v->maximum(), 0) << "page width zoom should make the page taller than the view";
        // Page Down scrolls down the page, then turns to the top of the next one.
        int presses = 0;
        // The limit of 200 presses ends the loop if the page never turns, so that a failure is
        // reported instead of a hang.
        while (page(w) == 1 && presses < 200) {
            QTest::keyClick(w.NumEdit1, Qt::Key_PageDown);
            ++presses;
        }
        EXPECT_EQ(page(w), 2);
        EXPECT_EQ(v->value(), 0);
        // A single press would mean that Page Down turned the page at once, without scrolling
        // through it first.
        EXPECT_GT(presses, 1);
        EXPECT_EQ(w.NumEdit1->Value(), 2);
        // Page Up at the top goes to the bottom of the previous page.
        QTest::keyClick(w.NumEdit1, Qt::Key_PageUp);
        EXPECT_EQ(page(w), 1);
        EXPECT_EQ(v->value(), v->maximum());
        QTest::keyClick(w.NumEdit1, Qt::Key_Up);
        // The position starts from the bottom, where Page Up left it, so one arrow key must take
        // off exactly one single step.
        EXPECT_EQ(v->value(), v->maximum() - v->singleStep());
        QTest::keyClick(w.NumEdit1, Qt::Key_Home);
        EXPECT_EQ(v->value(), 0);
        QTest::keyClick(w.NumEdit1, Qt::Key_Down);
        EXPECT_EQ(v->value(), v->singleStep());
        QTest::keyClick(w.NumEdit1, Qt::Key_End);
        // Plain End goes to the bottom of the current page and stays on it; with Ctrl, below, it
        // goes to the last page of the report.
        EXPECT_EQ(v->value(), v->maximum());
        EXPECT_EQ(page(w), 1);

        QTest::keyClick(w.NumEdit1, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(page(w), 5);
        EXPECT_EQ(w.ppViewer1->pageCount(), 5);
        QTest::keyClick(w.NumEdit1, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(page(w), 1);
        // Goes on to page 2 and then to its bottom, so that the next key has both a page and a
        // scroll position it could change.
        w.SpeedButton5->click();
        v->setValue(v->maximum());
        // With Shift added, Ctrl+Home returns to the top of the current page: the page stays 2
        // where Ctrl+Home alone would give 1.
        QTest::keyClick(w.NumEdit1, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(page(w), 2);
        EXPECT_EQ(v->value(), 0);
    }));
}

TEST_F(PreviewTest, PageButtons)
{
    PagedReport r(60);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        // The order matters, as each button starts from the page the previous one reached: last
        // gives 5, previous 4, first 1, and next 2.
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
    // A percent of -1 means there is no fixed percentage to compare. Index 0 comes last because
    // the window opens with it; by then another zoom is in force and choosing it is a real change.
    // Index 2 has to stay before index 7, whose scale is compared with the one stored at index 2.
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
            // QComboBox emits activated only for a choice made by the user, not for
            // setCurrentIndex, so the test emits it itself.
            emit w.AdrockComboBox1->activated(c.index);
            EXPECT_EQ(w.ppViewer1->zoomSetting(), c.setting);
            if (c.percent > 0) {
                EXPECT_EQ(w.ppViewer1->zoomPercentage(), c.percent);
            }
            // The focus was moved to the list at the start of the round, so finding it in the page
            // box shows that applying the zoom sent it back.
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
    // Recorded inside the lambda, because the helper closes a window that is still open and
    // afterwards there would be no telling which of the two closed it.
    bool closedByEsc = false;
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        QTest::keyClick(w.NumEdit1, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(w.AdrockComboBox1->hasFocus());
        QTest::keyClick(w.AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(w.NumEdit1->hasFocus());

        // Ctrl+P prints through the engine's print dialog (cancelled here).
        OnModal cancel([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
        // The hook above is already in place when the key is sent, since the dialog holds up this
        // call until it is rejected.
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

// The failure happens while the window opens, before the checks start, so the message is already
// there when they run. The window must stay usable and generate the report when the page box next
// gets the focus.
TEST_F(PreviewTest, GenerationErrorIsShownAndRetriedOnTheNextFocus)
{
    PagedReport r(20);
    int attempts = 0;
    r.report.beforePrint = [&] {
        // Only the first run throws. The second goes through, which makes the counter also the
        // number of times generation was started.
        if (++attempts == 1)
            throw esc::Exception(QStringLiteral("Falha ao abrir os dados"));
    };
    MessageCapture boxes;
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.messages()[0].kind, esc::app::MessageKind::Error);
        EXPECT_EQ(boxes.messages()[0].text, QStringLiteral("Falha ao abrir os dados"));
        EXPECT_EQ(boxes.messages()[0].title, QStringLiteral("Visualização")); // the window's, not the program's
        EXPECT_FALSE(w.executed());
        // The page box already has the focus, and giving it again would cause no focus change. The
        // focus therefore goes to the zoom list first and then comes back, and that return starts
        // the second attempt.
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
    // On the heap so that the report can be destroyed in the middle of the test, while the window
    // object still exists.
    auto r = std::make_unique<PagedReport>(20);
    TCF_Print_Form7 form;
    // A QPointer turns null when its object is destroyed, which lets the test tell a closed window
    // from a deleted one.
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
    // By the time Preview returns the global pointer is cleared, although the window object is
    // still waiting for its deferred deletion.
    EXPECT_EQ(F_Preview7, nullptr);
    // The report may go before the window's deferred destruction runs.
    ASSERT_FALSE(seen.isNull());
    // The viewer must have dropped its pointer by now: the report is destroyed on the next line,
    // and the window's destructor runs only after that.
    EXPECT_EQ(seen->ppViewer1->report(), nullptr);
    r.reset();
    // No event loop is running here to carry out the deferred deletion, so it is delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(seen.isNull());
}

// The same window object is shown twice. Within one showing, a return to the page box must not
// generate again; a new showing must, even for the same report. The count therefore equals the
// number of the showing, 1 and then 2.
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

namespace {

// Hidden entries are listed too, so that a leftover temporary file with a leading dot is noticed.
// Sorting by name lets two listings be compared directly.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST_F(PreviewTest, SalvarPdfStandsBesideImprime)
{
    PagedReport r(20);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        QList<QWidget*> order;
        // Items without a widget, such as spacers, go in as null and keep their place, so a spacer
        // between the two buttons would be seen as well.
        for (int i = 0; i < w.ToolBar1->layout()->count(); ++i)
            order << w.ToolBar1->layout()->itemAt(i)->widget();
        const qsizetype imprime = order.indexOf(w.B_Imprime);
        ASSERT_GE(imprime, 0);
        // value() gives null for an index past the end, so the check fails cleanly if the print
        // button is the last item.
        EXPECT_EQ(order.value(imprime + 1), w.B_SalvarPdf);
        EXPECT_EQ(w.B_SalvarPdf->text(), QStringLiteral("Salvar PDF"));
        EXPECT_FALSE(w.B_SalvarPdf->icon().isNull());
        EXPECT_EQ(w.B_SalvarPdf->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }));
}

TEST_F(PreviewTest, SaveDialogProposesTheReportNameAndWritesTheSamePdfAsTheEngine)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_FAIL() << "pdftotext (poppler-utils) is needed";
    QTemporaryDir dir;
    // The name the dialog should arrive at: only "escala" is typed into it, and the default suffix
    // adds ".pdf".
    const QString target = dir.filePath(QStringLiteral("escala.pdf"));
    PagedReport r(60);
    r.report.pageSetup.documentName = QStringLiteral("Escala de Abate 15/12/2026");
    MessageCapture boxes;
    bool dialogSeen = false;
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        OnModal onDialog([&](QWidget* m) {
            auto* d = qobject_cast<QFileDialog*>(m);
            ASSERT_NE(d, nullptr);
            dialogSeen = true;
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Salvar PDF"));
            EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(d->nameFilters(), QStringList{QStringLiteral("Arquivos PDF (*.pdf)")});
            EXPECT_EQ(d->defaultSuffix(), QStringLiteral("pdf"));
            EXPECT_EQ(d->labelText(QFileDialog::Accept), QStringLiteral("&Salvar"));
            EXPECT_EQ(d->labelText(QFileDialog::Reject), QStringLiteral("Cancelar"));
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // The slashes of 15/12/2026 cannot stand in a file name, where they would separate
            // folders, so the proposed name has 15-12-2026.
            EXPECT_EQ(name->text(), QStringLiteral("Escala de Abate 15-12-2026.pdf"));
            d->setDirectory(dir.path());
            name->setText(QStringLiteral("escala")); // the suffix comes from the dialog
            QTest::keyClick(name, Qt::Key_Return);
        });
        // The hook is set before the click, as the save dialog is open until the hook's Enter key
        // accepts it.
        QTest::mouseClick(w.B_SalvarPdf, Qt::LeftButton);
        EXPECT_TRUE(onDialog.fired());
        EXPECT_EQ(w.L_Status->text(), QStringLiteral("PDF salvo: escala.pdf"));
    }));
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(boxes.count(), 0);
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("escala.pdf")}); // no temporary left
    // The mask keeps just the two read bits, so the other permissions do not matter. The file must
    // be readable by other users, not by its owner alone.
    EXPECT_EQ(QFile::permissions(target) & (QFile::ReadOwner | QFile::ReadOther), QFile::ReadOwner | QFile::ReadOther);

    // The engine's own PDF of the same report, as escala-report writes it.
    const QString reference = dir.filePath(QStringLiteral("reference.pdf"));
    esc::report::Generator gen(r.report);
    esc::report::exportPdf(gen, reference);
    // The extracted text is compared, not the bytes of the two files.
    const QString text = pdfText(target);
    EXPECT_EQ(text, pdfText(reference));
    // pdftotext ends each page with a form feed, so counting them counts the pages.
    EXPECT_EQ(text.count(QLatin1Char('\f')), 5); // five pages
}

// Each case must end the same way: one error box with the path and the reason, a window that stays
// open with its status unchanged, and a folder listing equal to the one taken before the save.
TEST_F(PreviewTest, SaveFailuresNameTheFileAndTheReasonAndLeaveNoPartialFile)
{
    QTemporaryDir dir;
    const QString folderAsTarget = dir.filePath(QStringLiteral("pasta.pdf"));
    ASSERT_TRUE(QDir().mkpath(folderAsTarget));
    const QString existing = dir.filePath(QStringLiteral("anterior.pdf"));
    {
        // The inner scope closes the file, so its 17 bytes are on disk before the cases begin.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write("conteudo anterior"), 17);
    }
    struct Case {
        const char* name;
        QString target;
        bool sizeLimit; // the process may write no file larger than a few KiB
        const char* reason; // the common table's text
    };
    const Case cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("nao/existe.pdf")), false, "arquivo ou pasta inexistente"},
        {"a folder of that name", folderAsTarget, false, "é uma pasta"},
        {"cut by the file size limit", existing, true, "arquivo grande demais para o limite de tamanho de arquivo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew in each round, before the window opens, so that anything the failed save
        // leaves behind shows up as a difference.
        const QStringList before = entries(dir.path());
        PagedReport r(60);
        MessageCapture boxes;
        FileChoice choice(c.target);
        ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
            rlimit old{};
            void (*oldHandler)(int) = SIG_DFL;
            if (c.sizeLimit) {
                // The limit counts for the whole process, so it is lowered just before the save
                // and put back right after it, before the test or the framework writes anything
                // else.
                ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
                rlimit small = old;
                // Only the soft limit is lowered. The hard limit stays, which is what allows an
                // ordinary process to raise the soft one again.
                small.rlim_cur = 4096;
                // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it
                // lets the write fail with an error instead, and that error is what the save has
                // to report. It must be ignored before the limit takes effect.
                oldHandler = std::signal(SIGXFSZ, SIG_IGN);
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            }
            QTest::keyClick(w.NumEdit1, Qt::Key_S, Qt::ControlModifier);
            if (c.sizeLimit) {
                // Undone in the reverse order: the signal gets its old handler back only after the
                // small limit is gone.
                setrlimit(RLIMIT_FSIZE, &old);
                std::signal(SIGXFSZ, oldHandler);
            }
            EXPECT_EQ(w.L_Status->text(), w.ppViewer1->Status()); // no success reported
            EXPECT_TRUE(w.isVisible());
        }));
        // This report is given no document name, so the proposed name is made from the word
        // "Relatório" and today's date, with dashes between the parts.
        EXPECT_EQ(choice.offered(), QStringList{QStringLiteral("Relatório %1.pdf")
                                                    .arg(QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")))});
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.messages()[0].kind, esc::app::MessageKind::Error);
        EXPECT_EQ(boxes.messages()[0].title, QStringLiteral("Visualização"));
        EXPECT_EQ(boxes.messages()[0].text,
                  QStringLiteral("Não foi possível gravar %1: %2.").arg(c.target, QString::fromUtf8(c.reason)));
        EXPECT_EQ(entries(dir.path()), before);
        // The listing of the outer folder does not look inside "pasta.pdf", so that folder is
        // checked on its own for a file left in it.
        EXPECT_TRUE(entries(folderAsTarget).isEmpty());
    }
    // The third case chose this file as its target. Its old content must survive a save that was
    // cut off in the middle.
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("conteudo anterior")); // the file it was to replace is intact
}

TEST_F(PreviewTest, CancellingTheSaveDialogWritesNothing)
{
    PagedReport r(20);
    MessageCapture boxes;
    // The null name stands for a cancelled dialog. The braces are needed: with round brackets the
    // line would declare a function.
    FileChoice choice{QString()};
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        const QString status = w.L_Status->text();
        w.SalvarPdf1->trigger();
        EXPECT_EQ(w.L_Status->text(), status);
    }));
    // One proposed name shows that the dialog really was reached; otherwise the unchanged status
    // would prove nothing.
    EXPECT_EQ(choice.offered().size(), 1);
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(PreviewTest, NothingIsClipped)
{
    PagedReport r(60);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        for (int zoom : {0, 1}) { // the zoom list shows its longest items
            // Only the text shown in the box matters here, so activated is not emitted as it is in
            // the zoom test.
            w.AdrockComboBox1->setCurrentIndex(zoom);
            const QStringList clipped = esc::test::clippedTexts(&w);
            EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
        }
        for (TSpeedButton* b : {w.B_Sair, w.B_Imprime, w.B_SalvarPdf})
            EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    }));
}


// Escape and Enter mean something both to the open list and to the window. While the list is open
// the window must not react to them, and once it is closed Escape must work on the window again.
TEST_F(PreviewTest, KeysInTheOpenZoomListActOnTheListAlone)
{
    PagedReport r(20);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        QComboBox* zoom = w.AdrockComboBox1;
        QTest::keyClick(w.NumEdit1, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(zoom->hasFocus());
        // The keys go where the system sends them while a list is open: to the list's focus widget.
        auto openList = [&]() -> QWidget* {
            // Alt+Down is the key that opens a combo box's list.
            QTest::keyClick(zoom, Qt::Key_Down, Qt::AltModifier);
            QWidget* popup = QApplication::activePopupWidget();
            // Gives the popup itself when it has no focus widget, and null when no list opened;
            // the callers assert against null before sending keys.
            return popup && popup->focusWidget() ? popup->focusWidget() : popup;
        };
        // Escape closes the list alone.
        QWidget* list = openList();
        ASSERT_NE(list, nullptr);
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // Leaving the list with Escape must change neither the chosen row nor the zoom in force.
        EXPECT_EQ(zoom->currentIndex(), 0);
        EXPECT_EQ(w.ppViewer1->zoomSetting(), rpt::ZoomSetting::PageWidth);
        // Enter picks the row the arrows went to.
        list = openList();
        ASSERT_NE(list, nullptr);
        // The list opens on row 0, the current one, so one Down leads to row 1, the whole page.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(zoom->currentIndex(), 1);
        EXPECT_EQ(w.ppViewer1->zoomSetting(), rpt::ZoomSetting::WholePage);
        EXPECT_TRUE(w.NumEdit1->hasFocus());
        // With the list closed, Escape closes the window.
        QTest::keyClick(w.NumEdit1, Qt::Key_Escape);
        // Here the checks close the window themselves, and the helper then skips its own close.
        EXPECT_FALSE(w.isVisible());
    }));
}

TEST_F(PreviewTest, ShiftF10AndTheMenuKeyOpenTheContextMenu)
{
    PagedReport r(20);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        struct Case {
            QWidget* focus;
            QKeyCombination key;
        };
        const Case cases[] = {
            {w.NumEdit1, Qt::SHIFT | Qt::Key_F10},
            {w.NumEdit1, QKeyCombination(Qt::Key_Menu)},
            {w.AdrockComboBox1, Qt::SHIFT | Qt::Key_F10},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.focus->objectName().toStdString());
            c.focus->setFocus();
            QTest::keyClick(c.focus, c.key.key(), c.key.keyboardModifiers());
            EXPECT_EQ(QApplication::activePopupWidget(), w.PopupMenu1);
            // Opened at the control, not wherever the mouse is.
            const QRect at(c.focus->mapToGlobal(QPoint(0, 0)), c.focus->size());
            // (Moved left only as far as the screen's edge asks.)
            const QRect screen = w.screen()->availableGeometry();
            // The menu's top left corner in screen coordinates, the same system as the control's
            // rectangle above.
            const QPoint pos = w.PopupMenu1->pos();
            // QRect::right() is the last column inside the rectangle, hence the added 1. On a
            // screen with columns 0 to 1919 and a menu 200 wide this gives 1720, so the menu
            // covers 1720 to 1919.
            const int right = screen.right() + 1 - w.PopupMenu1->width();
            // Either the corner lies on the control, with one pixel of tolerance, or the menu was
            // pushed left against the screen's edge. In the second case its x must be exactly the
            // edge position and its height must still match the control.
            EXPECT_TRUE(at.adjusted(-1, -1, 1, 1).contains(pos)
                        || (pos.x() == right && pos.x() < at.x() && at.adjusted(-1, -1, 1, 1).contains(at.x(), pos.y())))
                << pos.x() << "," << pos.y();
            // The menu has to be gone before the next round, whose key would otherwise go to a
            // popup that is still open. Escape must close the menu and not the window behind it.
            QTest::keyClick(w.PopupMenu1, Qt::Key_Escape);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_TRUE(w.isVisible());
        }
        // The menu's items work from the keyboard: "Zoom" (Ctrl+Z) puts the focus in the zoom list.
        w.NumEdit1->setFocus();
        QTest::keyClick(w.NumEdit1, Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::activePopupWidget(), w.PopupMenu1);
        w.PopupMenu1->setActiveAction(w.Zoom1);
        QTest::keyClick(w.PopupMenu1, Qt::Key_Return);
        EXPECT_TRUE(w.AdrockComboBox1->hasFocus());
    }));
}

namespace {

// Sends one wheel event to the middle of the widget. Positive notches turn the wheel up, negative
// ones down; several notches arrive as a single event with a larger angle, so -2 gives -240.
void wheel(QWidget* target, int notches, Qt::KeyboardModifiers mods = {})
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // Qt counts 120 units of angle for one notch. The pixel delta is left empty, as with an
    // ordinary mouse, so the receiver has to work from the angle.
    QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

} // namespace

TEST_F(PreviewTest, WheelGoesOnToTheNextPageAtAPageEndAndCtrlWheelZooms)
{
    PagedReport r(60);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        QWidget* port = w.ppViewer1->viewport();
        QScrollBar* v = w.ppViewer1->verticalScrollBar();
        ASSERT_GT(v->maximum(), 0);
        // Down to the page's end, then one notch more: the top of page 2.
        int notches = 0;
        // The limit of 500 keeps a wheel that does not scroll from hanging the test.
        while (v->value() < v->maximum() && notches < 500) {
            wheel(port, -1);
            ++notches;
        }
        // Arriving at the bottom must not turn the page yet; that takes the further notch sent
        // next.
        EXPECT_EQ(page(w), 1);
        wheel(port, -1);
        EXPECT_EQ(page(w), 2);
        EXPECT_EQ(v->value(), 0);
        EXPECT_EQ(w.NumEdit1->Value(), 2);
        // Up at the top: the end of page 1.
        wheel(port, 1);
        EXPECT_EQ(page(w), 1);
        EXPECT_EQ(v->value(), v->maximum());
        // Up at the top of page 1 stays.
        v->setValue(0);
        wheel(port, 1);
        EXPECT_EQ(page(w), 1);
        EXPECT_EQ(v->value(), 0);

        // Ctrl+wheel zooms in steps of the zoom list, which shows the step.
        const double before = w.ppViewer1->scale();
        // The window opens at page width, so the first step also has to move from that setting to
        // a percentage.
        wheel(port, 1, Qt::ControlModifier);
        EXPECT_EQ(w.ppViewer1->zoomSetting(), rpt::ZoomSetting::Percentage);
        EXPECT_GT(w.ppViewer1->scale(), before);
        const int in = w.ppViewer1->zoomPercentage();
        // The second percent sign is plain text: at 150 the expected entry is "150%".
        EXPECT_EQ(w.AdrockComboBox1->currentText(), QStringLiteral("%1%").arg(in));
        // Two notches down in one event undo the step up and go below it, so the percentage must
        // end lower than the one just stored.
        wheel(port, -2, Qt::ControlModifier);
        EXPECT_LT(w.ppViewer1->zoomPercentage(), in);
        EXPECT_EQ(w.AdrockComboBox1->currentText(), QStringLiteral("%1%").arg(w.ppViewer1->zoomPercentage()));
        // More steps than are needed to reach the smallest zoom. The further ones must stay at 10
        // and must not turn the page.
        for (int i = 0; i < 10; ++i)
            wheel(port, -1, Qt::ControlModifier);
        EXPECT_EQ(w.ppViewer1->zoomPercentage(), 10);
        EXPECT_EQ(page(w), 1);

        // Whole page: nothing to scroll, each notch turns a page.
        w.ppViewer1->setZoomSetting(rpt::ZoomSetting::WholePage);
        // Two separate events, each turning one page, lead from page 1 to page 3.
        wheel(port, -1);
        wheel(port, -1);
        EXPECT_EQ(page(w), 3);
    }));
}

TEST_F(PreviewTest, NarrowWindowKeepsEveryToolbarGroupInSight)
{
    PagedReport r(20);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        // The window opens maximized, so it is put back to the normal state before it gets a size
        // of its own.
        w.setWindowState(Qt::WindowNoState);
        for (int width : {941, 520, 380}) {
            SCOPED_TRACE(width);
            w.resize(width, 500);
            // Lets the pending resize and layout events run; the positions read below would
            // otherwise belong to the previous width.
            QApplication::processEvents();
            const QRect window = w.rect();
            for (QWidget* c : std::initializer_list<QWidget*>{w.B_Sair, w.B_Imprime, w.B_SalvarPdf, w.Panel2, w.Panel3,
                                                              w.SpeedButton5, w.NumEdit1, w.AdrockComboBox1}) {
                EXPECT_TRUE(c->isVisible()) << c->objectName().toStdString();
                // Brings the control's rectangle into the window's coordinates, as the controls
                // sit inside nested panels and their own positions are relative to those.
                const QRect at(c->mapTo(&w, QPoint(0, 0)), c->size());
                EXPECT_TRUE(window.contains(at)) << c->objectName().toStdString();
                // A toolbar that needs a second row must push the viewer down, not lie over it.
                EXPECT_FALSE(at.intersects(QRect(w.ppViewer1->mapTo(&w, QPoint(0, 0)), w.ppViewer1->size())))
                    << c->objectName().toStdString();
            }
        }
        // A click on a button of the second row works.
        QTest::mouseClick(w.SpeedButton5, Qt::LeftButton);
        EXPECT_EQ(page(w), 2);
    }));
}

// A page drawn at ratio 2 must have twice the pixels and also more detail. If it were only the
// small page with its pixels doubled, averaging each block of four equal pixels and picking one of
// them would give the same picture, so the smooth and the fast reduction have to differ.
TEST_F(PreviewTest, PagesAreDrawnAtTheScreensPixelRatio)
{
    PagedReport r(20);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        const QImage one = w.ppViewer1->renderPage(0, 1);
        const QImage two = w.ppViewer1->renderPage(0, 2);
        EXPECT_EQ(two.devicePixelRatio(), 2);
        // One pixel of tolerance for rounding: a page 100.4 wide gives 100 pixels at ratio 1 and
        // 201 at ratio 2, not 200.
        EXPECT_NEAR(two.width(), 2 * one.width(), 1);
        EXPECT_NEAR(two.height(), 2 * one.height(), 1);
        EXPECT_EQ(two.deviceIndependentSize().toSize(), one.size());
        // Drawn at that resolution, not enlarged: the text has detail the ratio-1 page has not.
        EXPECT_NE(two.scaled(one.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), two.scaled(one.size()))
            << "the page at ratio 2 looks like a plain enlargement";
        // What the window shows is drawn at its own ratio.
        w.ppViewer1->viewport()->repaint();
        // Read after the repaint, which draws at once, so the image belongs to the current zoom
        // and page.
        const QImage& shown = w.ppViewer1->shownImage();
        const qreal ratio = w.ppViewer1->viewport()->devicePixelRatioF();
        EXPECT_EQ(shown.devicePixelRatio(), ratio);
        EXPECT_NEAR(shown.width(), ratio * one.width(), 1);
    }));
}

TEST_F(PreviewTest, UnderAScaledScreenThePageIsDrawnAtTwiceThePixels)
{
    // Checked in a child process: the scale is fixed when the application starts.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2")) {
        // This branch is the child's part, and also runs directly if the whole test program was
        // started at scale 2.
        PagedReport r(20);
        ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
            ASSERT_EQ(w.ppViewer1->viewport()->devicePixelRatioF(), 2);
            w.ppViewer1->viewport()->repaint();
            const QImage& shown = w.ppViewer1->shownImage();
            EXPECT_EQ(shown.devicePixelRatio(), 2);
            const QImage one = w.ppViewer1->renderPage(0, 1);
            EXPECT_NEAR(shown.width(), 2 * one.width(), 1);
            EXPECT_NEAR(shown.height(), 2 * one.height(), 1);
        }));
        // Keeps the child from starting a further process.
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(env);
    // Error output is merged into the normal output, so the failure text printed below has all the
    // child wrote.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The same executable, limited to this test. The name in the filter must be changed together
    // with the test's own name.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PreviewTest.UnderAScaledScreenThePageIsDrawnAtTwiceThePixels")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code alone is not enough: a filter that matches no test also ends with 0.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST_F(PreviewTest, SavingThenGoingOnKeepsEveryPageOfTheViewer)
{
    // The save generates what the viewer has not yet and exports from it: no page the viewer
    // shows is released, neither by the first save nor by a second one.
    QTemporaryDir dir;
    PagedReport r(60);
    MessageCapture boxes;
    FileChoice choice(dir.filePath(QStringLiteral("escala.pdf")));
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        // Borrowed from the viewer and used only while the window is showing.
        rpt::Generator* gen = w.ppViewer1->generator();
        ASSERT_NE(gen, nullptr);
        for (int save = 1; save <= 2; ++save) {
            SCOPED_TRACE(save);
            QTest::keyClick(w.NumEdit1, Qt::Key_S, Qt::ControlModifier);
            // The message is read only if the assertion fails, that is, when there is at least one
            // box.
            ASSERT_EQ(boxes.count(), 0) << boxes.messages()[0].text.toStdString();
            EXPECT_EQ(w.L_Status->text(), QStringLiteral("PDF salvo: escala.pdf"));
            ASSERT_TRUE(gen->finished());
            // Right after the save, before any page is turned, so a page released by the export
            // cannot have been brought back by showing it.
            for (int i = 0; i < gen->pageCount(); ++i)
                EXPECT_TRUE(gen->holds(i)) << "page " << i + 1;
            for (int expected = 2; expected <= 5; ++expected) {
                QTest::mouseClick(w.SpeedButton5, Qt::LeftButton);
                EXPECT_EQ(page(w), expected);
                // Draws the page at once, so the error read next is about this page and not an
                // earlier one.
                w.ppViewer1->viewport()->repaint();
                EXPECT_TRUE(w.ppViewer1->paintError().isEmpty()) << w.ppViewer1->paintError().toStdString();
            }
            // Back to page 1, where the second round's four clicks on the next button have to
            // start.
            QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
            w.ppViewer1->viewport()->repaint();
            EXPECT_TRUE(w.ppViewer1->paintError().isEmpty()) << w.ppViewer1->paintError().toStdString();
        }
    }));
    // Both saves went to the same file, so this is the second one's result and must still have all
    // five pages.
    EXPECT_EQ(pdfText(dir.filePath(QStringLiteral("escala.pdf"))).count(QLatin1Char('\f')), 5);
}

TEST_F(PreviewTest, APageThatCannotBeDrawnShowsWhyInstead)
{
    PagedReport r(60);
    ASSERT_TRUE(preview(r.report, [&](TCF_Preview7& w) {
        w.SpeedButton6->click();
        rpt::Generator* gen = w.ppViewer1->generator();
        // The page is released while the viewer is showing it. The index is one less than the page
        // number because the generator counts from 0.
        gen->releasePage(w.ppViewer1->AbsolutePageNo() - 1);
        w.ppViewer1->setZoomSetting(rpt::ZoomSetting::WholePage); // a new drawing of the page
        w.ppViewer1->viewport()->repaint();
        EXPECT_FALSE(w.ppViewer1->paintError().isEmpty());
        EXPECT_TRUE(w.isVisible());
        const QImage shot = w.ppViewer1->viewport()->grab().toImage();
        const QColor background = w.ppViewer1->palette().color(QPalette::Dark);
        // Counts sampled pixels that differ from the background, taking every second one in both
        // directions. A view left blank would give 0.
        int text = 0;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                text += shot.pixelColor(x, y) != background;
        EXPECT_GT(text, 0) << "the reason is drawn";
        // The first page was not released, so going to it must draw normally and clear the error.
        w.SpeedButton3->click();
        w.ppViewer1->viewport()->repaint();
        EXPECT_TRUE(w.ppViewer1->paintError().isEmpty());
    }));
}
