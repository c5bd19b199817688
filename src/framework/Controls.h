#pragma once
// Small controls the framework's forms are built from.
#include <QButtonGroup>
#include <QDate>
#include <QLineEdit>
#include <QFrame>
#include <QTableView>
#include <QToolButton>
#include <functional>

class QCalendarWidget;

namespace esc::framework {

// The suite's form font: "MS Sans Serif" at `pixelSize`, a sans-serif face where it is missing.
QFont formFont(int pixelSize, bool bold = false);

// The look every toolbar button of the suite shares: bold navy caption, fixed size.
void styleToolbarButton(QToolButton* b, int width, int height);

// A flat tool button with an OnClick handler that can be read and replaced at run time.
// A user click runs OnClick inside the exception guard; Click() runs it directly, so that an
// error reaches whoever called Click().
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    std::function<void(QObject* sender)> OnClick;
    void Click();
};

// A plain panel: a frame with an optional background colour of its own.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    void setBackground(const QColor& c);
};

// The data grid of the framework's forms. Enter on a form moves its selected column one to the
// right (see TCF_Global_Form7::FormKeyPress).
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    int FieldCount() const;
    // Current column (-1 when none).
    int SelectedIndex() const;
    void setSelectedIndex(int column);
};

// A group of radio buttons that is a group for the keyboard too, whatever their parents: the arrow
// keys move only between its buttons, in the order they were added (Right and Down to the next,
// Left and Up to the previous, nothing at either end) and choose the button they reach; Tab stops
// once in the group, on its checked button.
class TRadioGroup : public QButtonGroup {
    Q_OBJECT
public:
    explicit TRadioGroup(QObject* parent = nullptr);
    void addButton(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The checked button takes Tab, the others only clicks (all take Tab when none is checked).
    void syncTabStops();
};

// The date editor of the framework's forms: a text box with the mask dd/mm/aaaa ("__/__/____")
// and a drop-down calendar in Portuguese whose weeks start on Sunday. One Tab stop.
// - Entered by Tab, Shift+Tab, Enter or a shortcut, the whole date is selected with the caret at
//   its start, so typing replaces it from its first digit; typed digits fill the mask from the
//   caret, wherever a click or the keys put it. Home/End, Ctrl+A, Backspace/Delete work as in any
//   masked text box.
// - The text is judged as a whole: date() is the date it spells, or an invalid QDate when it
//   spells none (31/04/2027, 00/05/2027, a blank in the mask). Nothing is clamped and nothing is
//   carried into the next part.
// - Leaving the box (Tab, Enter, a click or a shortcut elsewhere) while it holds no date shows
//   "Data inválida: <text>." and puts the focus back with the whole text selected; checkDate()
//   does the same on demand (the report run).
// - Up/Down step the part under the caret, within that part: the day wraps over the month's
//   length (31 when the month is unknown), the month over 1-12; the year steps by one.
// - F4, Alt+Down, Alt+Up or the arrow button open the calendar on the box's date. The calendar's
//   keys move in it without touching the box; Enter or a click on a day takes that day; Esc
//   (or F4, Alt+Up/Down, a click outside) closes it and leaves the box as it was.
// - Paste (keys, context menu, middle button) takes a whole date, "31/03/2027" or "2027-03-31";
//   anything else is refused with a beep. Drops are refused; the mouse wheel does nothing.
class TDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);

    // The format of the text: "dd/MM/yyyy".
    static QString displayFormat();

    // The date the text spells; an invalid QDate when it spells none.
    QDate date() const;
    // Shows `d` (an invalid date blanks the mask).
    void setDate(const QDate& d);
    // True when the text is a date. Otherwise shows "Data inválida: <text>.", puts the focus back
    // in the box with the text selected and returns false.
    bool checkDate();

    QCalendarWidget* calendarWidget() const { return calendar_; }
    QToolButton* calendarButton() const { return button_; }
    bool calendarOpen() const;
    void openCalendar();
    // Closes the calendar without taking a day.
    void closeCalendar();

    // Takes `text` as a whole date ("31/03/2027" or "2027-03-31"); false (and a beep) otherwise.
    bool pasteDate(const QString& text);

signals:
    // The user took a day in the calendar.
    void dayChosen(const QDate& d);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Everything selected, the caret at the start.
    void selectWhole();
    void stepPart(int step);
    void chooseDay(const QDate& d);
    // The deferred check after the focus left the box.
    void checkAfterLeaving();

    QToolButton* button_ = nullptr;
    QFrame* popup_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
    bool checking_ = false;
};

// The locale of dates shown to the user: Brazilian Portuguese.
QLocale dateLocale();

} // namespace esc::framework
