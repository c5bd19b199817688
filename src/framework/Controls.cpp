/*
 * Provides the fonts, buttons, panels, grid, radio group and date box that forms are built from,
 * as layers over Qt widgets. The date box holds most of the logic: its masked text is where the
 * date is kept, and stepping, pasting and the calendar all write into that text, while date()
 * parses it back. Leaving the box queues a check that warns about an invalid date and takes the
 * focus back, with checking_ preventing a nested one. The calendar is a pop-up whose key presses
 * pass through the box's event filter before its own widgets see them.
 */
#include "framework/Controls.h"

#include "platform/app/guard.h"
#include "platform/app/messageboxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>

namespace esc::framework {

QFont formFont(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    // A size in pixels, unlike one in points, does not vary with the screen's resolution, so the
    // fixed pixel layouts keep fitting.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

void styleToolbarButton(QToolButton* b, int width, int height)
{
    b->setFixedSize(width, height);
    b->setFont(formFont(11, true));
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    b->setPalette(p);
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setFocusPolicy(Qt::NoFocus); // a speed button never takes the focus
    connect(this, &QToolButton::clicked, this, [this] { app::guarded([this] { Click(); }); });
}

// The clicked signal comes here through app::guarded. A direct call has no such guard, so what a
// handler throws reaches the caller, and it runs OnClick even while the button is disabled.
void TSpeedButton::Click()
{
    if (OnClick)
        OnClick(this);
}

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void TPanel::setBackground(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
    // Without this the panel would not paint the Window colour itself.
    setAutoFillBackground(true);
}

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {}

int TDBGrid::FieldCount() const
{
    return model() ? model()->columnCount() : 0;
}

int TDBGrid::SelectedIndex() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

// Keeps the current row, or takes the first when there is none. A column out of range, a missing
// model or an empty one leaves the selection alone.
void TDBGrid::setSelectedIndex(int column)
{
    if (!model() || column < 0 || column >= FieldCount())
        return;
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (row >= model()->rowCount())
        return;
    setCurrentIndex(model()->index(row, column));
}

TRadioGroup::TRadioGroup(QObject* parent) : QButtonGroup(parent)
{
    setExclusive(true);
    connect(this, &QButtonGroup::buttonToggled, this, [this] { syncTabStops(); });
}

// Call it on this type: QButtonGroup's addButton is not virtual and would install no filter on the
// button.
void TRadioGroup::addButton(QAbstractButton* button)
{
    QButtonGroup::addButton(button);
    button->installEventFilter(this);
    syncTabStops();
}

// With a button checked, Tab stops at that one and the others take the focus by click; with none
// checked, Tab can reach them all.
void TRadioGroup::syncTabStops()
{
    const bool anyChecked = checkedButton() != nullptr;
    for (QAbstractButton* b : buttons())
        b->setFocusPolicy(!anyChecked || b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TRadioGroup::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !buttons().contains(button))
        return false;
    if (event->type() == QEvent::FocusOut) {
        // Qt hands the Tab stop to whichever button took the focus; the checked one keeps it.
        syncTabStops();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Arrow keys may carry KeypadModifier, which is let through; with any other modifier the key
    // is not handled here.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    int step = 0;
    switch (key->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down: step = 1; break;
    case Qt::Key_Left:
    case Qt::Key_Up: step = -1; break;
    default: return false;
    }
    const QList<QAbstractButton*> list = buttons();
    // Neighbours follow the order in which the buttons were added, not their place on screen. From
    // index 2 of three, Down gives 3, which is past the end.
    const qsizetype to = list.indexOf(button) + step;
    if (to < 0 || to >= list.size())
        return true; // an end of the group: the key goes nowhere else
    QAbstractButton* next = list[to];
    // A disabled or hidden neighbour stops the move; it is not skipped.
    if (!next->isEnabled() || next->isHidden())
        return true;
    next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // The check follows the focus only from a checked button, so with none checked the arrows just
    // move the focus. click() is used so that the clicked signal goes out as with the mouse.
    if (button->isChecked())
        next->click();
    return true;
}

QLocale dateLocale()
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

namespace {

constexpr int kDateLength = 10; // "dd/MM/yyyy"
constexpr int kButtonWidth = 17; // the calendar's arrow button

// The parts of a masked date text: day, month, year; -1 for a part that is not all digits.
struct DateParts {
    int day = -1, month = -1, year = -1;
};

// Gives -1 when the text is too short or a position holds no digit, as a blank of the mask does:
// the month of "12/__/2027" is -1. Callers ask for four digits at most, so the sum cannot
// overflow.
int partValue(const QString& text, int from, int length)
{
    if (text.size() < from + length)
        return -1;
    int v = 0;
    for (int i = from; i < from + length; ++i) {
        const QChar c = text.at(i);
        // Compared by range because QChar::isDigit also accepts the digits of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

DateParts partsOf(const QString& shown)
{
    return {partValue(shown, 0, 2), partValue(shown, 3, 2), partValue(shown, 6, 4)};
}

// The date a whole "dd/MM/yyyy" text spells, or an invalid date.
QDate dateOf(const QString& shown)
{
    if (shown.size() != kDateLength || shown.at(2) != QLatin1Char('/') || shown.at(5) != QLatin1Char('/'))
        return {};
    const DateParts p = partsOf(shown);
    if (p.day < 0 || p.month < 0 || p.year < 0)
        return {};
    return QDate(p.year, p.month, p.day); // invalid for 31/04, 29/02 of a common year, 00/05...
}

// A date pasted as a whole: "31/03/2027" or "2027-03-31" (blanks around it ignored).
QDate pastedDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() != kDateLength)
        return {};
    // The length test above makes both index reads valid. Dashes at these two places mean the year
    // comes first.
    if (t.at(4) == QLatin1Char('-') && t.at(7) == QLatin1Char('-')) {
        const int y = partValue(t, 0, 4), m = partValue(t, 5, 2), d = partValue(t, 8, 2);
        return y < 0 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
    }
    return dateOf(t);
}

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

TDateEdit::TDateEdit(QWidget* parent) : QLineEdit(parent)
{
    setLocale(dateLocale());
    // Unfilled places show as "_" in displayText(). The parsing reads that and not text(), which
    // drops the blanks and would shift the later parts.
    setInputMask(QStringLiteral("99/99/9999;_"));
    // A drop would put text in without the whole-date test of pasteDate.
    setAcceptDrops(false);
    setDragEnabled(false);

    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("calendarButton"));
    button_->setArrowType(Qt::DownArrow);
    button_->setAutoRaise(true);
    // The arrow must not take the focus, or pressing it would count as leaving the box and start
    // the date check.
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setCursor(Qt::ArrowCursor);
    button_->setToolTip(QStringLiteral("Calendário (F4)"));
    setTextMargins(0, 0, kButtonWidth, 0);
    connect(button_, &QToolButton::clicked, this, [this] {
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        openCalendar();
    });

    popup_ = new QFrame(this, Qt::Popup);
    popup_->setObjectName(QStringLiteral("calendarPopup"));
    popup_->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(1, 1, 1, 1);
    calendar_ = new QCalendarWidget(popup_);
    calendar_->setObjectName(QStringLiteral("calendar"));
    calendar_->setLocale(dateLocale());
    calendar_->setFirstDayOfWeek(Qt::Sunday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Qt's Portuguese translation leaves these two hints out.
    if (auto* b = calendar_->findChild<QWidget*>(QStringLiteral("qt_calendar_prevmonth")))
        b->setToolTip(QStringLiteral("Mês anterior"));
    if (auto* b = calendar_->findChild<QWidget*>(QStringLiteral("qt_calendar_nextmonth")))
        b->setToolTip(QStringLiteral("Próximo mês"));
    layout->addWidget(calendar_);
    // A click on a day takes it; keys are seen first by the filter (Enter, Esc).
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate d) { chooseDay(d); });
    // Covers the pop-up and the widgets that exist now; later ones are added on ChildAdded in
    // eventFilter.
    popup_->installEventFilter(this);
    for (QWidget* w : popup_->findChildren<QWidget*>())
        w->installEventFilter(this);
}

QString TDateEdit::displayFormat()
{
    return QStringLiteral("dd/MM/yyyy");
}

QDate TDateEdit::date() const
{
    return dateOf(displayText());
}

void TDateEdit::setDate(const QDate& d)
{
    // An invalid date empties the box. setText also clears the Undo history, unlike the insert
    // used by pasteDate and stepPart.
    setText(d.isValid() ? d.toString(displayFormat()) : QString());
}

bool TDateEdit::checkDate()
{
    if (date().isValid())
        return true;
    // The message can itself cause focus changes that lead back here; the nested call reports the
    // failure without a second message.
    if (checking_)
        return false;
    checking_ = true;
    // The destructor clears the flag on every way out, an exception included; a flag left set
    // would turn off all later checks.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{checking_};
    // A list a click opened elsewhere in the window closes first: the box is what matters now.
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    const QString shown = displayText();
    app::MessageBoxes::warning(QStringLiteral("Data inválida: %1.").arg(shown), window());
    // The form may have been hidden while the message was up, and then the focus is left alone.
    if (isVisible()) {
        setFocus(Qt::OtherFocusReason);
        selectWhole();
    }
    return false;
}

bool TDateEdit::calendarOpen() const
{
    return popup_->isVisible();
}

void TDateEdit::openCalendar()
{
    if (isReadOnly() || !isEnabled() || popup_->isVisible())
        return;
    const QDate shown = date().isValid() ? date() : QDate::currentDate();
    calendar_->setSelectedDate(shown);
    // Turns back to the right month even when the selected date has not changed but the user had
    // browsed away from it.
    calendar_->setCurrentPage(shown.year(), shown.month());
    popup_->adjustSize();
    // Below the box, or above it where the screen ends; kept on the screen sideways.
    const QSize size = popup_->sizeHint();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // QRect::bottom() is the last row inside, hence the 1 added. On a screen 1040 high, a box
        // ending at 900 with a calendar of 200 would reach 1100, so the calendar goes above the
        // box.
        if (at.y() + size.height() > area.bottom() + 1)
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The inner max keeps the upper bound from falling below the lower one when the calendar
        // is wider than the screen, which std::clamp does not allow.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::max(at.y(), area.top()));
    }
    popup_->move(at);
    popup_->resize(size);
    popup_->show();
    if (auto* view = calendar_->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview")))
        view->setFocus(Qt::PopupFocusReason);
}

void TDateEdit::closeCalendar()
{
    popup_->hide();
}

// All or nothing: text that is not one whole date only beeps and leaves the box as it was.
// "2027-03-31" goes in as "31/03/2027".
bool TDateEdit::pasteDate(const QString& text)
{
    const QDate d = pastedDate(text);
    if (isReadOnly() || !d.isValid()) {
        app::beep();
        return false;
    }
    // Through the edit, so that Undo takes the paste back.
    selectAll();
    insert(d.toString(displayFormat()));
    setCursorPosition(kDateLength);
    return true;
}

void TDateEdit::selectWhole()
{
    // The negative length selects from the end backwards, which leaves the caret at the start, on
    // the day.
    setSelection(kDateLength, -kDateLength);
}

void TDateEdit::chooseDay(const QDate& d)
{
    if (!d.isValid())
        return;
    // Hidden before the focus is set, since the open pop-up holds the keyboard.
    popup_->hide();
    setDate(d);
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    selectWhole();
    // Sent last, so receivers already read the new date from the box. Setting, pasting or stepping
    // a date does not send it.
    emit dayChosen(d);
}

void TDateEdit::stepPart(int step)
{
    const QString shown = displayText();
    const DateParts p = partsOf(shown);
    // A whole selection starts at 0, so the arrows step the day after the box is entered by Tab.
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    int from = 0, length = 2, value = 0;
    if (caret <= 2) {
        int last = 31;
        if (p.month >= 1 && p.month <= 12 && p.year >= 1)
            last = QDate(p.year, p.month, 1).daysInMonth();
        // The added length keeps the remainder from going negative: in a month of 30 days, day 1
        // stepped down is (0 - 1 + 30) % 30 + 1 = 30. A blank or impossible day starts at 1 going
        // up and at the last day going down.
        value = p.day < 1 || p.day > last ? (step > 0 ? 1 : last) : (p.day - 1 + step + last) % last + 1;
    } else if (caret <= 5) {
        from = 3;
        value = p.month < 1 || p.month > 12 ? (step > 0 ? 1 : 12) : (p.month - 1 + step + 12) % 12 + 1;
    } else {
        from = 6;
        length = 4;
        // A blank year becomes the current one without a step. Years stop at 1 and 9999 and do not
        // wrap.
        value = p.year < 0 ? QDate::currentDate().year() : std::clamp(p.year + step, 1, 9999);
    }
    const QString digits = length == 2 ? twoDigits(value) : QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
    setSelection(from, length);
    insert(digits);
    // The insertion moves the caret on; putting it back lets a repeated key step the same part.
    setCursorPosition(caret);
}

void TDateEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        // With the whole date selected, the first digit typed starts a new one.
        selectWhole();
        break;
    default: // a click puts the caret where it clicked; a window or a pop-up coming back keeps it
        break;
    }
}

void TDateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        // Once the focus change is complete: a box cannot be shown in the middle of it.
        if (!checking_ && !date().isValid())
            QMetaObject::invokeMethod(this, [this] { checkAfterLeaving(); }, Qt::QueuedConnection);
        break;
    default: // the calendar, another window, the window closing: the box is not being left
        break;
    }
}

void TDateEdit::checkAfterLeaving()
{
    // This runs from the event queue, so the focus may have come back or the window may have
    // closed since the box was left.
    if (checking_ || hasFocus() || !isVisible() || !window()->isVisible())
        return;
    checkDate();
}

void TDateEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // The same keys close the calendar in eventFilter while it is open.
    if ((key == Qt::Key_F4 && mods == Qt::NoModifier)
        || ((key == Qt::Key_Down || key == Qt::Key_Up) && mods == Qt::AltModifier)) {
        openCalendar();
        event->accept();
        return;
    }
    // Taken even when the box is read-only, so the arrows never reach QLineEdit or the parent.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::NoModifier) {
        if (!isReadOnly())
            stepPart(key == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste) || (key == Qt::Key_Insert && mods == Qt::ShiftModifier)) {
        pasteDate(QGuiApplication::clipboard()->text());
        event->accept();
        return;
    }
    // Only digits are typed into the mask: another character would clear the selected date.
    const QString text = event->text();
    // Combinations with Ctrl, Alt or Meta pass, so copy and undo keep working. The limit of 128
    // keeps out digits of other scripts, which partValue would reject.
    if (!text.isEmpty() && text.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && !(text.size() == 1 && text.at(0).isDigit() && text.at(0).unicode() < 128)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDateEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // "Colar" takes a whole date too.
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction* a : menu->actions()) {
        // The paste action is found by its object name or else by its translated caption, cut at
        // the tab that precedes the shortcut text.
        if (a->objectName() != QLatin1String("edit-paste") && a->text().section(QLatin1Char('\t'), 0, 0) != pasteText)
            continue;
        a->setObjectName(QStringLiteral("edit-paste"));
        // Qt's own paste is disconnected first; otherwise one choice would paste twice.
        disconnect(a, &QAction::triggered, nullptr, nullptr);
        connect(a, &QAction::triggered, this, [this] { pasteDate(QGuiApplication::clipboard()->text()); });
    }
    menu->popup(event->globalPos());
}

void TDateEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the mouse selection where the platform has one, under the same
    // whole-date rule. The event is taken in either case, so QLineEdit does not paste on its own.
    if (event->button() == Qt::MiddleButton) {
        if (QGuiApplication::clipboard()->supportsSelection())
            pasteDate(QGuiApplication::clipboard()->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TDateEdit::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

void TDateEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    // The arrow button inside the frame, at the right, as a drop-down list's.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    button_->setGeometry(width() - frame - kButtonWidth, frame, kButtonWidth, height() - 2 * frame);
}

void TDateEdit::hideEvent(QHideEvent* event)
{
    // The pop-up is a window of its own and would not be hidden along with the box.
    popup_->hide();
    QLineEdit::hideEvent(event);
}

bool TDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        // Widgets the calendar makes later (its year editor) get the filter too.
        auto* child = static_cast<QChildEvent*>(event)->child();
        // The child may still be under construction at this point, so nothing beyond the QObject
        // level is used on it.
        if (child->isWidgetType())
            child->installEventFilter(this);
        return false;
    }
    if ((event->type() == QEvent::Hide || event->type() == QEvent::WindowActivate) && watched == popup_) {
        // Where the window system made the calendar the active window (a click in it), the form
        // becomes it again once the calendar is gone.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Tested when the queued call runs, not when it was posted: by then the calendar
                // may be open again or another window active, and neither may be disturbed.
                QWidget* active = QApplication::activeWindow();
                if (isVisible() && !popup_->isVisible() && (!active || active == popup_))
                    window()->activateWindow();
            },
            Qt::QueuedConnection);
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && watched == popup_) {
        // A press on the arrow button closes the calendar and does not open it again.
        auto* e = static_cast<QMouseEvent*>(event);
        const QRect arrow(button_->mapToGlobal(QPoint(0, 0)), button_->size());
        if (arrow.contains(e->globalPosition().toPoint()))
            popup_->setAttribute(Qt::WA_NoMouseReplay);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    // The calendar's year editor keeps its own Enter and Esc.
    auto* w = static_cast<QWidget*>(watched);
    // The walk goes up through the parents because the key may arrive at a child inside the year
    // editor.
    for (QWidget* p = w; p && p != popup_; p = p->parentWidget())
        if (p->objectName() == QLatin1String("qt_calendar_yearedit"))
            return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Escape:
        if (mods != Qt::NoModifier)
            return false;
        closeCalendar();
        return true;
    case Qt::Key_F4:
        if (mods != Qt::NoModifier)
            return false;
        closeCalendar();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (mods != Qt::AltModifier)
            return false;
        closeCalendar();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods != Qt::NoModifier)
            return false;
        // Takes the day the calendar has selected, by the same path as a click on it.
        chooseDay(calendar_->selectedDate());
        return true;
    // Other keys, plain arrows among them, stay with the calendar for moving about.
    default:
        return false;
    }
}

} // namespace esc::framework
