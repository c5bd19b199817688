#include "platform/app/messageboxes.h"

#include "platform/app/application.h"

#include <QApplication>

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

QMessageBox::StandardButton MessageBoxes::show(MessageKind kind, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons, QWidget* parent)
{
    if (sink())
        return sink()(MessageRequest{kind, title, text, buttons});
    ensureApplication();
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case MessageKind::Information: icon = QMessageBox::Information; break;
    case MessageKind::Warning: icon = QMessageBox::Warning; break;
    case MessageKind::Error: icon = QMessageBox::Critical; break;
    case MessageKind::Question: icon = QMessageBox::Question; break;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton MessageBoxes::warning(const QString& text, QWidget* parent)
{
    return show(MessageKind::Warning, applicationTitle(), text, QMessageBox::Ok, parent);
}

QMessageBox::StandardButton MessageBoxes::information(const QString& text, QWidget* parent)
{
    return show(MessageKind::Information, applicationTitle(), text, QMessageBox::Ok, parent);
}

QMessageBox::StandardButton MessageBoxes::error(const QString& text, QWidget* parent)
{
    return show(MessageKind::Error, applicationTitle(), text, QMessageBox::Ok, parent);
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
