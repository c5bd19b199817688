#pragma once
// One seam for every message box and beep of the library: by default a real QMessageBox /
// QApplication::beep(); tests install a sink that records the request instead. Every real box
// obeys the automation aid ESCALA_AUTOCLOSE_MS. A box is titled after the window it belongs to:
// its parent's window, or, without a parent, the window the user is working in.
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
    QWidget* parent = nullptr; // the window the box belongs to (none: the application's)
};

class MessageBoxes {
public:
    // Returns the button the user chose (the sink's answer when a sink is installed).
    using Sink = std::function<QMessageBox::StandardButton(const MessageRequest&)>;

    static QMessageBox::StandardButton show(MessageKind kind, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QWidget* parent = nullptr, const QString& details = {});
    // Without a parent, these belong to the window the user is working in (boxWindow()).
    static QMessageBox::StandardButton warning(const QString& text, QWidget* parent = nullptr);
    static QMessageBox::StandardButton information(const QString& text, QWidget* parent = nullptr);
    static QMessageBox::StandardButton error(const QString& text, QWidget* parent = nullptr,
                                             const QString& details = {});

    // Installs a sink (empty = real boxes again); returns the previous one.
    static Sink setSink(Sink sink);
};

// The window a box without a parent belongs to: the modal window running, else the active one
// (for a pop-up, the window it opened from); nullptr when the application has none.
QWidget* boxWindow();
// The title of a box that belongs to `owner`: the title of its window (or of the nearest window
// above it that has one), blanks trimmed; the application's title when there is none.
QString boxTitle(QWidget* owner);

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
