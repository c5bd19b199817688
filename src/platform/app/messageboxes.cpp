/*
 * Routes message boxes and beeps through two replaceable functions kept in function-local statics:
 * an installed one receives the request, and the real box or beep is used only while it is empty.
 * The text-only calls settle on an owner window, take the title from it and end in the general
 * call. That call blocks in the box's own event loop until it is answered, so timers go on running
 * meanwhile. A positive auto-close time answers the box without a user.
 */
#include "platform/app/messageboxes.h"

#include "platform/app/application.h"

#include <QApplication>
#include <QTimer>

namespace esc::app {

namespace {
MessageBoxes::Sink& sink()
{
    static MessageBoxes::Sink s;
    return s;
}
BeepSink& beepSink()
{
    static BeepSink s;
    return s;
}
} // namespace

int autoCloseMs()
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("ESCALA_AUTOCLOSE_MS", &ok);
    // "250" gives 250; an unset variable, "abc", "0" and "-5" give 0, which leaves the timer out.
    return ok && v > 0 ? v : 0;
}

QMessageBox::StandardButton MessageBoxes::show(MessageKind kind, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons, QWidget* parent,
                                               const QString& details)
{
    // The sink is asked before ensureApplication(), so a captured request starts no application
    // from here.
    if (sink())
        return sink()(MessageRequest{kind, title, text, buttons, details, parent});
    ensureApplication();
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case MessageKind::Information: icon = QMessageBox::Information; break;
    case MessageKind::Warning: icon = QMessageBox::Warning; break;
    case MessageKind::Error: icon = QMessageBox::Critical; break;
    case MessageKind::Question: icon = QMessageBox::Question; break;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // The box is the timer's context object: if the user answers first, the box is destroyed on
    // return and the pending call goes with it.
    if (const int ms = autoCloseMs()) {
        // Closing answers with the box's escape button; a box without one ends with no answer.
        QTimer::singleShot(ms, &box, [&box] {
            if (!box.close())
                box.done(QMessageBox::NoButton);
        });
    }
    // done(NoButton) leaves no clicked button, so exec()'s own result is then returned as
    // NoButton.
    const int answer = box.exec();
    return box.clickedButton() ? box.standardButton(box.clickedButton())
                               : static_cast<QMessageBox::StandardButton>(answer);
}

QWidget* boxWindow()
{
    if (!QCoreApplication::instance())
        return nullptr;
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    // A pop-up (a menu, an open list) belongs to the window it opened from.
    while (w && (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) && w->parentWidget())
        w = w->parentWidget()->window();
    return w ? w->window() : nullptr;
}

QString boxTitle(QWidget* owner)
{
    // Climbs from window to window: an untitled dialog over a window titled "Plan" gives "Plan".
    for (QWidget* w = owner ? owner->window() : nullptr; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        const QString title = w->windowTitle().trimmed();
        if (!title.isEmpty())
            return title;
    }
    return applicationTitle();
}

QMessageBox::StandardButton MessageBoxes::warning(const QString& text, QWidget* parent)
{
    QWidget* owner = parent ? parent : boxWindow();
    return show(MessageKind::Warning, boxTitle(owner), text, QMessageBox::Ok, owner);
}

QMessageBox::StandardButton MessageBoxes::information(const QString& text, QWidget* parent)
{
    QWidget* owner = parent ? parent : boxWindow();
    return show(MessageKind::Information, boxTitle(owner), text, QMessageBox::Ok, owner);
}

QMessageBox::StandardButton MessageBoxes::error(const QString& text, QWidget* parent, const QString& details)
{
    QWidget* owner = parent ? parent : boxWindow();
    return show(MessageKind::Error, boxTitle(owner), text, QMessageBox::Ok, owner, details);
}

MessageBoxes::Sink MessageBoxes::setSink(Sink s)
{
    Sink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

void beep()
{
    if (beepSink())
        beepSink()();
    else
        QApplication::beep();
}

BeepSink setBeepSink(BeepSink s)
{
    BeepSink old = std::move(beepSink());
    beepSink() = std::move(s);
    return old;
}

} // namespace esc::app
