#include "framework/Controls.h"

#include "platform/app/guard.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace esc::framework {

QFont formFont(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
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

void TRadioGroup::addButton(QAbstractButton* button)
{
    QButtonGroup::addButton(button);
    button->installEventFilter(this);
    syncTabStops();
}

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
    const qsizetype to = list.indexOf(button) + step;
    if (to < 0 || to >= list.size())
        return true; // an end of the group: the key goes nowhere else
    QAbstractButton* next = list[to];
    if (!next->isEnabled() || next->isHidden())
        return true;
    next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (button->isChecked())
        next->click();
    return true;
}

QLocale dateLocale()
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

TDateEdit::TDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setLocale(dateLocale());
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    auto* calendar = new QCalendarWidget(this);
    calendar->setLocale(dateLocale());
    calendar->setFirstDayOfWeek(Qt::Sunday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Qt's Portuguese translation leaves these two hints out.
    if (auto* b = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_prevmonth")))
        b->setToolTip(QStringLiteral("Mês anterior"));
    if (auto* b = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_nextmonth")))
        b->setToolTip(QStringLiteral("Próximo mês"));
    setCalendarWidget(calendar);
}

void TDateEdit::openCalendar()
{
    if (!calendarPopup() || isReadOnly())
        return;
    // Qt opens the calendar only on a press of the drop-down arrow: press it.
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    opt.editable = true;
    opt.subControls = QStyle::SC_All;
    const QPoint arrow = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this).center();
    QMouseEvent press(QEvent::MouseButtonPress, arrow, mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    mousePressEvent(&press);
}

bool TDateEdit::focusNextPrevChild(bool next)
{
    // Past the sections, straight to the next control.
    return QWidget::focusNextPrevChild(next);
}

void TDateEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_F4 && mods == Qt::NoModifier)
        || ((key == Qt::Key_Down || key == Qt::Key_Up) && mods == Qt::AltModifier)) {
        openCalendar();
        event->accept();
        return;
    }
    if ((key != Qt::Key_Left && key != Qt::Key_Right) || (event->modifiers() & ~Qt::KeypadModifier)) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    const int to = std::clamp(currentSectionIndex() + (key == Qt::Key_Right ? 1 : -1), 0, sectionCount() - 1);
    setCurrentSectionIndex(to);
    setSelectedSection(sectionAt(to));
    event->accept();
}

} // namespace esc::framework
