#pragma once
// One seam for every message box and beep of the library: by default a real QMessageBox /
// QApplication::beep(); tests install a sink that records the request instead. Every real box
// obeys the automation aid ESCALA_AUTOCLOSE_MS.
#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace esc::app {

enum class MessageKind { Information, Warning, Error, Question };

struct MessageRequest {
    MessageKind kind = MessageKind::Information;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QString details; // shown only in the box's details area ("" = none)
};

class MessageBoxes {
public:
    // Returns the button the user chose (the sink's answer when a sink is installed).
    using Sink = std::function<QMessageBox::StandardButton(const MessageRequest&)>;

    static QMessageBox::StandardButton show(MessageKind kind, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QWidget* parent = nullptr, const QString& details = {});
    static QMessageBox::StandardButton warning(const QString& text, QWidget* parent = nullptr);
    static QMessageBox::StandardButton information(const QString& text, QWidget* parent = nullptr);
    static QMessageBox::StandardButton error(const QString& text, QWidget* parent = nullptr,
                                             const QString& details = {});

    // Installs a sink (empty = real boxes again); returns the previous one.
    static Sink setSink(Sink sink);
};

// Automation aid (unattended runs of a host): ESCALA_AUTOCLOSE_MS=N > 0 closes every report form
// and every message box of the library N ms after it is shown; 0 when unset or not a positive
// number. A box closed this way answers as if it had been closed by its close box (its escape
// button; NoButton when it has none).
int autoCloseMs();

// The default system beep, through a seam tests can count.
void beep();
using BeepSink = std::function<void()>;
BeepSink setBeepSink(BeepSink sink); // returns the previous one

} // namespace esc::app
