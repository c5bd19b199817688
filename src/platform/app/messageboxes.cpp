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
    return ok && v > 0 ? v : 0;
}

QMessageBox::StandardButton MessageBoxes::show(MessageKind kind, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons, QWidget* parent,
                                               const QString& details)
{
    if (sink())
        return sink()(MessageRequest{kind, title, text, buttons, details});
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
    if (const int ms = autoCloseMs()) {
        // Closing answers with the box's escape button; a box without one ends with no answer.
        QTimer::singleShot(ms, &box, [&box] {
            if (!box.close())
                box.done(QMessageBox::NoButton);
        });
    }
    const int answer = box.exec();
    return box.clickedButton() ? box.standardButton(box.clickedButton())
                               : static_cast<QMessageBox::StandardButton>(answer);
}

QMessageBox::StandardButton MessageBoxes::warning(const QString& text, QWidget* parent)
{
    return show(MessageKind::Warning, applicationTitle(), text, QMessageBox::Ok, parent);
}

QMessageBox::StandardButton MessageBoxes::information(const QString& text, QWidget* parent)
{
    return show(MessageKind::Information, applicationTitle(), text, QMessageBox::Ok, parent);
}

QMessageBox::StandardButton MessageBoxes::error(const QString& text, QWidget* parent, const QString& details)
{
    return show(MessageKind::Error, applicationTitle(), text, QMessageBox::Ok, parent, details);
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
