#pragma once
// One seam for every message box and beep of the library: by default a real QMessageBox /
// QApplication::beep(); tests install a sink that records the request instead.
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
};

class MessageBoxes {
public:
    // Returns the button the user chose (the sink's answer when a sink is installed).
    using Sink = std::function<QMessageBox::StandardButton(const MessageRequest&)>;

    static QMessageBox::StandardButton show(MessageKind kind, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QWidget* parent = nullptr);
    static QMessageBox::StandardButton warning(const QString& text, QWidget* parent = nullptr);
    static QMessageBox::StandardButton information(const QString& text, QWidget* parent = nullptr);
    static QMessageBox::StandardButton error(const QString& text, QWidget* parent = nullptr);

    // Installs a sink (empty = real boxes again); returns the previous one.
    static Sink setSink(Sink sink);
};

// The default system beep, through a seam tests can count.
void beep();
using BeepSink = std::function<void()>;
BeepSink setBeepSink(BeepSink sink); // returns the previous one

} // namespace esc::app
