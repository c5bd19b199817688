#pragma once
// Small controls the framework's forms are built from.
#include <QButtonGroup>
#include <QDateEdit>
#include <QFrame>
#include <QTableView>
#include <QToolButton>
#include <functional>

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

// The date editor of the framework's forms: day/month/year in the Brazilian way with a pop-up
// calendar in Portuguese whose weeks start on Sunday. It is one Tab stop; Left and Right select
// the previous and next section, Up and Down change the selected one, typing fills it and goes on;
// F4 or Alt+Down opens the calendar, as a drop-down list opens.
class TDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);
    void openCalendar();

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The locale of dates shown to the user: Brazilian Portuguese.
QLocale dateLocale();

} // namespace esc::framework
