#include "platform/app/keyboard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>

namespace esc::app {

namespace {

// Accepts the shortcut check of every key that reaches an open list: the key then goes to the
// list as a plain key press.
class OpenListKeys : public QObject {
public:
    explicit OpenListKeys(QComboBox* combo) : QObject(combo), combo_(combo) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::ShortcutOverride && combo_ && combo_->view()->isVisible())
            e->accept();
        return QObject::eventFilter(watched, e);
    }

private:
    QPointer<QComboBox> combo_;
};

// Where a keyboard context menu opens in `w`: at the current cell, at the caret, or in the middle.
QPoint menuPoint(QWidget*& w)
{
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        QWidget* port = view->viewport();
        QRect r = view->visualRect(view->currentIndex()).intersected(port->rect());
        w = port;
        return r.isValid() ? r.center() : port->rect().center();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().bottomLeft();
    return w->rect().center();
}

void openMenu(QWidget* window)
{
    if (QApplication::activePopupWidget())
        return;
    QWidget* w = window->focusWidget(); // the window's focus control, also when it is not active
    if (!w || w->window() != window)
        w = window;
    const QPoint at = menuPoint(w);

    QContextMenuEvent e(QContextMenuEvent::Keyboard, at, w->mapToGlobal(at), Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

bool isMenuKey(const QKeyEvent* k)
{
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    return (k->key() == Qt::Key_F10 && mods == Qt::ShiftModifier) || (k->key() == Qt::Key_Menu && mods == Qt::NoModifier);
}

// The menu keys that a control took from the shortcuts (it accepted their shortcut check) and then
// left unhandled come up to the window as key presses.
class MenuKeys : public QObject {
public:
    explicit MenuKeys(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == window_ && e->type() == QEvent::KeyPress && isMenuKey(static_cast<QKeyEvent*>(e))) {
            openMenu(window_);
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QWidget* window_;
};

} // namespace

void keepKeysInOpenList(QComboBox* combo)
{
    auto* filter = new OpenListKeys(combo);
    QAbstractItemView* view = combo->view();
    view->installEventFilter(filter);
    if (QWidget* popup = view->window(); popup && popup != combo->window())
        popup->installEventFilter(filter);
}

void installKeyboardContextMenu(QWidget* window)
{
    for (const QKeySequence& key : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* s = new QShortcut(key, window);
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, window, [window] { openMenu(window); });
    }
    window->installEventFilter(new MenuKeys(window));
}

} // namespace esc::app
