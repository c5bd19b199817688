// Writes the README's pictures of the options form and its dialogs on a fresh demo database:
//   form_screenshots OUTDIR     (under a real X server: xvfb-run -a; ESCALA_ROLE_PASSWORD set)
// form-options.png       the options form
// form-calendar.png      the form with the date's pop-up calendar open
// form-context-menu.png  the form with the remark's context menu open
// form-invalid-date.png  the form with the box that refuses a date that does not exist
// print-dialog.png       the print dialog that "&Imprime" opens
// preview-demo-day.png   the preview of the demo day
// The demo plant database is built in a temporary directory, dated today.
#include "framework/Controls.h"
#include "framework/U_Preview7.h"
#include "platform/app/application.h"
#include "platform/app/testing.h"
#include "reports/escala_abate/form/DBLookupComboBox.h"
#include "reports/escala_abate/form/U_REscalaAbateV6.h"
#include "session/U_Global_Library.h"
#include "support/demo_session.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>

namespace {

// The window with a pop-up drawn where it stands on the screen, over the window and beyond it.
QImage withPopup(QWidget* window, QWidget* popup)
{
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const QRect windowRect(origin, window->size());
    const QRect popupRect(popup->mapToGlobal(QPoint(0, 0)), popup->size());
    const QRect all = windowRect.united(popupRect);
    QImage out(all.size(), QImage::Format_ARGB32);
    out.fill(QColor(0xe8, 0xe8, 0xe8));
    QPainter p(&out);
    p.drawPixmap(windowRect.topLeft() - all.topLeft(), window->grab());
    p.drawPixmap(popupRect.topLeft() - all.topLeft(), popup->grab());
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.drawRect(QRect(popupRect.topLeft() - all.topLeft(), popupRect.size()).adjusted(0, 0, -1, -1));
    return out;
}

bool save(const QImage& image, const QDir& out, const char* name)
{
    const QString path = out.filePath(QLatin1String(name));
    if (!image.save(path)) {
        std::fprintf(stderr, "form_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    esc::app::ensureApplication(); // the host's application object: Qt's texts in Portuguese
    if (argc != 2) {
        std::fprintf(stderr, "usage: form_screenshots OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir dir;
    // The form as a user who never changed it sees it, and no emission lands in the user's archive.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
    qputenv("ESCALA_ARCHIVE_PATH", dir.filePath(QStringLiteral("emissoes.db")).toLocal8Bit());
    if (!testsupport::openDemoSession("form_screenshots", dir))
        return 2;

    bool ok = true;
    {
        esc::reports::TF_REscalaAbateV6 form;
        form.show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            std::fprintf(stderr, "form_screenshots: the form did not become active\n");
        QTest::qWait(200);
        // The remark typed as a user types it.
        form.mmObservacao->setFocus();
        QTest::keyClicks(form.mmObservacao, QStringLiteral("Conferir a GTA do lote 3 antes do abate."));
        form.DBLookupComboBoxEmpresa->setFocus();
        QTest::qWait(100);
        ok &= save(form.grab().toImage(), out, "form-options.png");

        // The calendar, opened from the keyboard as a user does (F4 on the date).
        form.cxDateEditDataAbate->setFocus();
        QTest::keyClick(form.windowHandle(), Qt::Key_F4);
        QTest::qWait(300);
        QCalendarWidget* calendar = form.cxDateEditDataAbate->calendarWidget();
        QWidget* popup = calendar ? calendar->window() : nullptr;
        if (popup && popup->isVisible() && popup != &form) {
            ok &= save(withPopup(&form, popup), out, "form-calendar.png");
            popup->close();
        } else {
            std::fprintf(stderr, "form_screenshots: the calendar did not open\n");
            ok = false;
        }
        QTest::qWait(100);

        // A date that does not exist, typed and left with Tab: the refusal.
        {
            form.DBLookupComboBoxLinha->setFocus();
            QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
            for (char c : std::string("31042027"))
                QTest::keyClick(form.windowHandle(), c);
            esc::app::testing::OnModal onRefusal([&](QWidget* box) {
                QTest::qWait(300);
                ok &= save(withPopup(&form, box), out, "form-invalid-date.png");
                box->close();
            });
            QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
            if (!QTest::qWaitFor([&] { return onRefusal.fired(); }, 3000)) {
                std::fprintf(stderr, "form_screenshots: the date was not refused\n");
                ok = false;
            }
            form.cxDateEditDataAbate->setDate(QDate::currentDate());
            QTest::qWait(100);
        }

        // The remark's context menu, as a right click on a selected word opens it.
        form.mmObservacao->setFocus();
        QTextCursor word = form.mmObservacao->textCursor();
        word.setPosition(11);
        word.setPosition(14, QTextCursor::KeepAnchor); // "GTA"
        form.mmObservacao->setTextCursor(word);
        bool menuShown = false;
        QTimer::singleShot(400, [&] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                menuShown = true;
                ok &= save(withPopup(&form, menu), out, "form-context-menu.png");
                menu->close();
            }
        });
        QWidget* viewport = form.mmObservacao->viewport();
        const QPoint at(120, 20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event); // the menu pops up without blocking
        QTest::qWait(700);
        if (!menuShown) {
            std::fprintf(stderr, "form_screenshots: the context menu did not open\n");
            ok = false;
        }

        // The print dialog with its options shown, cancelled.
        esc::app::testing::OnModal onPrint([&](QWidget* w) {
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text().contains(QStringLiteral(">>")))
                    b->click();
            QTest::qWait(300);
            ok &= save(w->grab().toImage(), out, "print-dialog.png");
            static_cast<QDialog*>(w)->reject();
        });
        form.B_Imprime->click();
        if (!onPrint.fired()) {
            std::fprintf(stderr, "form_screenshots: the print dialog did not open\n");
            ok = false;
        }

        esc::app::testing::OnModal onPreview([&](QWidget* w) {
            w->setWindowState(Qt::WindowNoState);
            w->resize(1000, 760);
            QTest::qWait(300);
            ok &= save(w->grab().toImage(), out, "preview-demo-day.png");
            w->close();
        });
        form.B_Visualiza->click();
        if (!onPreview.fired()) {
            std::fprintf(stderr, "form_screenshots: the preview did not open\n");
            ok = false;
        }
    }
    delete Global_Library;
    Global_Library = nullptr;
    return ok ? 0 : 1;
}
