// The slaughter date box at the keyboard and the mouse: real events on the shown form. A table of
// starting dates x ways in x typed sequences with the date that results or its refusal, the mouse
// (frame, wheel, hover), the calendar, paste, and the refusal when the report is asked for.
// Run offscreen and, by form_date_xvfb_tests, on a real X server.
#include "form_fixture.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QWheelEvent>

using namespace formtest;
using esc::framework::TDateEdit;

namespace {

const QDate kToday = QDate::currentDate();

// Steps work on form_, so a test must call activeForm() before using box() or the helpers below.
// The fixture adds no state of its own: messages are read from messages_, and focus from
// focused(), both inherited.
class FormDateTest : public FormKeysTest {
protected:
    TDateEdit* box() const { return form_->cxDateEditDataAbate; }

    // Tab and Enter start from the line list, Shift+Tab from rdbSequencia, so these cases also pin
    // the box's place in the focus order.
    enum class Entry { Tab, ShiftTab, Enter, ClickYear, ClickTopFrame, ClickBottomFrame };

    // Into the box the way a user goes, from the control next to it.
    void enter(Entry how)
    {
        // The focus is put on another control first, even for the clicks. If the box still had it
        // from the case before, entering would be no focus change and nothing would be selected
        // anew.
        switch (how) {
        case Entry::Tab:
            form_->DBLookupComboBoxLinha->setFocus(Qt::MouseFocusReason);
            press(Qt::Key_Tab);
            break;
        case Entry::ShiftTab:
            form_->rdbSequencia->setFocus(Qt::MouseFocusReason);
            press(Qt::Key_Tab, Qt::ShiftModifier);
            break;
        case Entry::Enter:
            form_->DBLookupComboBoxLinha->setFocus(Qt::MouseFocusReason);
            press(Qt::Key_Return);
            break;
        case Entry::ClickYear: {
            // Just right of the boundary between "15/02/" and the year.
            form_->DBLookupComboBoxLinha->setFocus(Qt::MouseFocusReason);
            const QFontMetrics fm(box()->font());
            // The first six characters are the day, the month and both slashes. Their width is
            // measured in the box's own font, so the click does not depend on which font the
            // machine has.
            const int x = textLeft() + fm.horizontalAdvance(box()->displayText().left(6)) + 1;
            QTest::mouseClick(box(), Qt::LeftButton, {}, QPoint(x, box()->height() / 2));
            break;
        }
        case Entry::ClickTopFrame:
        case Entry::ClickBottomFrame:
            form_->DBLookupComboBoxLinha->setFocus(Qt::MouseFocusReason);
            // Rows run from 0 to height - 1, so these two clicks land on the outermost pixel rows,
            // where the frame is rather than the text.
            QTest::mouseClick(box(), Qt::LeftButton, {},
                              QPoint(box()->width() / 3, how == Entry::ClickTopFrame ? 0 : box()->height() - 1));
            break;
        }
    }

    // Where the text starts inside the box.
    int textLeft() const
    {
        return box()->contentsRect().left() + box()->textMargins().left() + 2;
    }

    void paste(const QString& text)
    {
        // The clipboard is shared by the whole program and is not restored, so a test that pastes
        // must set it first, as here.
        QGuiApplication::clipboard()->setText(text);
        press(Qt::Key_V, Qt::ControlModifier);
    }

    // The wheel turned over `w` as the window system delivers it: to the window, at the pointer.
    void wheelOver(QWidget* w, int delta)
    {
        const QPoint local = w->rect().center();
        const QPoint inWindow = w->mapTo(w->window(), local);
        // A wheel event carries its position twice, in window and in screen coordinates, and both
        // are derived from the same centre point. The delta goes in as the vertical angle; 120 is
        // one notch of an ordinary wheel.
        QWheelEvent e(QPointF(inWindow), QPointF(w->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent to the window, not to the widget, so that Qt picks the receiver and passes on an
        // event the widget ignores. The window must be shown, since its handle exists only then.
        QCoreApplication::sendEvent(w->window()->windowHandle(), &e);
    }

    // The whole text selected, the caret at its start.
    bool wholeSelected() const
    {
        // Sizes are compared on the displayed text, so the blanks and slashes of a partly filled
        // mask count too: "1_/__/____" must have all ten characters selected. With no selection,
        // selectionStart() is -1 and the check fails.
        return box()->selectedText().size() == box()->displayText().size() && box()->selectionStart() == 0
            && box()->cursorPosition() == 0;
    }

    // After leaving the box with Tab: either the date went through (the focus moved on, no box),
    // or it was refused ("Data inválida: <text>.", the focus back in the box, the text selected).
    void expectLeaving(const QString& shown, bool refused)
    {
        // Dropped here so that the count below covers the leaving alone, not what entering or
        // typing may have raised.
        messages_.clear();
        press(Qt::Key_Tab);
        QTest::qWait(20); // the check runs once the focus change is done
        if (!refused) {
            EXPECT_EQ(messages_.count(), 0);
            EXPECT_EQ(focused(), QStringLiteral("rdbSequencia"));
            EXPECT_EQ(form_->opcoes().data, QDate::fromString(shown, QStringLiteral("dd/MM/yyyy")));
            return;
        }
        // Stops this helper before messages()[0] is read from an empty list. An ASSERT returns
        // from the helper only; the calling test goes on to its next statement.
        ASSERT_EQ(messages_.count(), 1);
        EXPECT_EQ(messages_.messages()[0].kind, esc::app::MessageKind::Warning);
        EXPECT_EQ(messages_.messages()[0].text, QStringLiteral("Data inválida: %1.").arg(shown));
        EXPECT_EQ(focused(), QStringLiteral("cxDateEditDataAbate"));
        EXPECT_TRUE(wholeSelected());
        // The options must not fall back to the last good date: while the box shows 31/04/2027,
        // the date they give is invalid.
        EXPECT_FALSE(form_->opcoes().data.isValid());
    }

    // The calendar's view and the cell of `day` in the month shown.
    QTableView* calendarView() const
    {
        // The calendar has no public access to its grid, so the view is found by the object name
        // Qt gives it.
        return box()->calendarWidget()->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    }
    // The centre of the day's cell, in coordinates of the view's viewport; a click must therefore
    // be sent to viewport(), not to the view or the calendar.
    QPoint dayCell(int day) const
    {
        QTableView* view = calendarView();
        const QAbstractItemModel* m = view->model();
        // Days of the month before sit in the first week row, of the month after in the last two.
        for (int row = 1; row < m->rowCount(); ++row)
            for (int col = 0; col < m->columnCount(); ++col) {
                const QModelIndex i = m->index(row, col);
                // A number can appear twice in the grid. In row 1 a 30 belongs to the month
                // before, as this month's days there are at most 7; from row 5 on a 3 belongs to
                // the month after, as this month's days there are 15 or more. Row 0 is skipped as
                // the weekday header.
                if (i.data().toInt() == day && !(row == 1 && day > 7) && !(row >= 5 && day < 15))
                    return view->visualRect(i).center();
            }
        // Not found: a point outside the view, so a click there hits no day.
        return {-1, -1};
    }
};

} // namespace

// Runs the table on a single form, shown once. A case sets its start date, enters the box, acts,
// checks text and beeps, then leaves with Tab, so what one case leaves behind must not disturb the
// next.
TEST_F(FormDateTest, TypedDatesAreJudgedWhole)
{
    // Builds the action without running it, since the table is filled before any form exists. The
    // pointer is kept, not the text, which holds for string literals.
    auto typing = [this](const char* digits) { return [this, digits] { type(QLatin1String(digits)); }; };
    using KeyList = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    // The list is captured by value: the one written in the table row is gone by the time the
    // action runs.
    auto keys = [this](KeyList list) {
        return [this, list] {
            for (const auto& [k, m] : list)
                press(k, m);
        };
    };
    // Joins two actions in order, such as moving the caret and then typing where it stands.
    auto then = [](std::function<void()> a, std::function<void()> b) {
        return [a, b] {
            a();
            b();
        };
    };
    const auto none = Qt::NoModifier;
    struct Case {
        // Shown when a check fails, but also read by the loop: a name containing "refused" means
        // that one beep is expected. Renaming a case can change what it checks.
        const char* what;
        QDate start;
        Entry entry;
        std::function<void()> act;
        QString shown; // the box's text after `act`
        // Concerns leaving the box, not the act itself. A rejected paste leaves 15/02/2027 in
        // place, so its `refused` is false although its name says "refused".
        bool refused;  // when the box is left
    };
    // Digits fill the mask from the caret and skip the slashes: "3103" over the selected date
    // gives 31/03/____. Deleting leaves a blank instead of shifting the rest: _5/02/2027. Up and
    // Down change one part without correcting the others: Home and three Rights reach the month,
    // where Up turns 31/03/2027 into 31/04/2027, which is then refused. Day steps wrap at the
    // month's length, so Down on 01/02/2028 gives 29.
    const Case cases[] = {
        // The whole date typed over the selected one.
        {"from February", {2027, 2, 15}, Entry::Tab, typing("31032027"), "31/03/2027", false},
        {"a leap day", kToday, Entry::Tab, typing("29022028"), "29/02/2028", false},
        {"from the 31st into February", {2027, 1, 31}, Entry::Tab, typing("28022027"), "28/02/2027", false},
        {"entered by Shift+Tab", {2027, 2, 15}, Entry::ShiftTab, typing("31032027"), "31/03/2027", false},
        {"entered by Enter", {2027, 2, 15}, Entry::Enter, typing("01012028"), "01/01/2028", false},
        // Dates that do not exist: shown as typed, refused.
        {"29 February of a common year", {2027, 2, 15}, Entry::Tab, typing("29022027"), "29/02/2027", true},
        {"31 April", {2027, 3, 31}, Entry::Tab, typing("31042027"), "31/04/2027", true},
        {"day 00", {2027, 3, 31}, Entry::Tab, typing("00052027"), "00/05/2027", true},
        {"month 13", {2027, 3, 31}, Entry::Tab, typing("15132027"), "15/13/2027", true},
        {"year 0000", {2027, 3, 31}, Entry::Tab, typing("15030000"), "15/03/0000", true},
        {"an incomplete mask", {2027, 2, 15}, Entry::Tab, typing("3103"), "31/03/____", true},
        {"the day alone", {2027, 2, 15}, Entry::Tab, typing("1"), "1_/__/____", true},
        {"letters are no digits", {2027, 2, 15}, Entry::Tab, typing("ab"), "15/02/2027", false},
        // The caret where the keys or a click put it.
        {"Home, then the day", {2027, 2, 15}, Entry::Tab, then(keys(KeyList{{Qt::Key_End, none}, {Qt::Key_Home, none}}), typing("28")),
         "28/02/2027", false},
        {"End, Backspace over the year, a new year", {2027, 2, 15}, Entry::Tab,
         then(keys(KeyList{{Qt::Key_End, none},
                    {Qt::Key_Backspace, none},
                    {Qt::Key_Backspace, none},
                    {Qt::Key_Backspace, none},
                    {Qt::Key_Backspace, none}}),
              typing("2028")),
         "15/02/2028", false},
        {"Backspace leaves a blank", {2027, 2, 15}, Entry::Tab, keys(KeyList{{Qt::Key_End, none}, {Qt::Key_Backspace, none}}),
         "15/02/202_", true},
        {"Delete at the start", {2027, 2, 15}, Entry::Tab, keys(KeyList{{Qt::Key_Home, none}, {Qt::Key_Delete, none}}),
         "_5/02/2027", true},
        {"Delete, then a digit", {2027, 2, 15}, Entry::Tab,
         then(keys(KeyList{{Qt::Key_Home, none}, {Qt::Key_Delete, none}}), typing("2")), "25/02/2027", false},
        {"Ctrl+A, Backspace", {2027, 2, 15}, Entry::Tab,
         keys(KeyList{{Qt::Key_End, none}, {Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Backspace, none}}), "__/__/____", true},
        {"Ctrl+A, a date", {2027, 2, 15}, Entry::Tab,
         then(keys(KeyList{{Qt::Key_End, none}, {Qt::Key_A, Qt::ControlModifier}}), typing("01022027")), "01/02/2027", false},
        {"a click on the year, a new year", {2027, 2, 15}, Entry::ClickYear, typing("2031"), "15/02/2031", false},
        {"a click on the year, Right past the box's end", {2027, 2, 15}, Entry::ClickYear,
         then(keys(KeyList{{Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}}),
              typing("9")),
         "15/02/2027", false},
        {"a click on the top frame", {2027, 2, 15}, Entry::ClickTopFrame, [] {}, "15/02/2027", false},
        {"a click on the bottom frame", {2027, 2, 15}, Entry::ClickBottomFrame, [] {}, "15/02/2027", false},
        // Up/Down step the part under the caret, within that part.
        {"Up on day 31 wraps in its month", {2027, 1, 31}, Entry::Tab, keys(KeyList{{Qt::Key_Up, none}}), "01/01/2027",
         false},
        {"Down on day 1 of February", {2028, 2, 1}, Entry::Tab, keys(KeyList{{Qt::Key_Down, none}}), "29/02/2028", false},
        {"Down on month 1 stays in the year", {2027, 1, 15}, Entry::Tab,
         keys(KeyList{{Qt::Key_Home, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none},
               {Qt::Key_Down, none}}),
         "15/12/2027", false},
        {"Up on the month leaves the 31st as it is", {2027, 3, 31}, Entry::Tab,
         keys(KeyList{{Qt::Key_Home, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none},
               {Qt::Key_Up, none}}),
         "31/04/2027", true},
        {"Up on the year from a leap day", {2028, 2, 29}, Entry::Tab, keys(KeyList{{Qt::Key_End, none}, {Qt::Key_Up, none}}),
         "29/02/2029", true},
        // Paste: a whole date in either form, nothing else.
        {"paste dd/mm/aaaa", {2027, 2, 15}, Entry::Tab, [this] { paste(QStringLiteral("31/03/2027")); }, "31/03/2027",
         false},
        {"paste aaaa-mm-dd", {2027, 2, 15}, Entry::Tab, [this] { paste(QStringLiteral(" 2027-03-31\n")); },
         "31/03/2027", false},
        {"paste of another form refused", {2027, 2, 15}, Entry::Tab, [this] { paste(QStringLiteral("31-03-2027")); },
         "15/02/2027", false},
        {"paste of a date that does not exist refused", {2027, 2, 15}, Entry::Tab,
         [this] { paste(QStringLiteral("2027-02-29")); }, "15/02/2027", false},
        {"paste of digits refused", {2027, 2, 15}, Entry::Tab, [this] { paste(QStringLiteral("31032027")); },
         "15/02/2027", false},
        {"paste of a word refused", {2027, 2, 15}, Entry::Tab, [this] { paste(QStringLiteral("amanhã")); },
         "15/02/2027", false},
    };
    TF_REscalaAbateV6* f = activeForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before entering, so that the text left by the previous case is replaced by a date
        // that exists before the focus moves.
        f->cxDateEditDataAbate->setDate(c.start);
        messages_.clear();
        enter(c.entry);
        // Ends the whole test on failure, because the keys that follow would go to another
        // control.
        ASSERT_EQ(focused(), QStringLiteral("cxDateEditDataAbate"));
        // The mouse entries are left out: a click places the caret, and the year case depends on
        // that.
        if (c.entry == Entry::Tab || c.entry == Entry::ShiftTab || c.entry == Entry::Enter) {
            EXPECT_TRUE(wholeSelected());
        }
        // Created after entering and read before leaving, so the beeps compared are those of the
        // act alone.
        esc::app::testing::BeepCounter beeps;
        c.act();
        EXPECT_EQ(box()->displayText(), c.shown);
        // Typing that is ignored, as letters are, must stay silent; a beep is expected of the
        // rejected pastes only.
        EXPECT_EQ(beeps.count(), QString::fromLatin1(c.what).contains(QLatin1String("refused")) ? 1 : 0);
        expectLeaving(c.shown, c.refused);
        if (c.refused) // typed again right away: the whole text goes
            type(QStringLiteral("01022027"));
        // Holds for both outcomes: an accepted date is still there, and a refused one has been
        // replaced by the eight digits just typed, with no click or extra key needed to clear the
        // box.
        EXPECT_TRUE(f->cxDateEditDataAbate->date().isValid());
    }
    // None of the keys above, Enter included, may have closed the form.
    EXPECT_TRUE(f->isVisible());
}

// Covers two states, the focus elsewhere and the focus in the box, because a control may treat the
// wheel differently in each.
TEST_F(FormDateTest, MouseWithoutFocusNeverChangesTheDate)
{
    TF_REscalaAbateV6* f = activeForm();
    f->cxDateEditDataAbate->setDate({2027, 2, 15});
    f->DBLookupComboBoxLinha->setFocus(Qt::MouseFocusReason);
    // Hover and the wheel over the box, both ways.
    QTest::mouseMove(box(), box()->rect().center());
    // The turns do not cancel out: +1 -1 +1 +1 leaves two notches up, so a box that steps would
    // end on another date.
    for (int delta : {120, -120, 120, 120})
        wheelOver(box(), delta);
    EXPECT_EQ(box()->displayText(), QStringLiteral("15/02/2027"));
    EXPECT_EQ(focused(), QStringLiteral("DBLookupComboBoxLinha"));
    // The line list has the focus here, so a wheel event passed on to it could pick a line; 0
    // means that none is chosen.
    EXPECT_EQ(f->DBLookupComboBoxLinha->KeyValue().toInt(), 0); // nor the list it went to
    // With the focus, the wheel still steps nothing.
    enter(Entry::Tab);
    for (int delta : {120, -120, 120})
        wheelOver(box(), delta);
    EXPECT_EQ(box()->displayText(), QStringLiteral("15/02/2027"));
    EXPECT_EQ(messages_.count(), 0);
}

// The refusal must come from more than the focus change. The mouse click in the remark moves the
// focus, while preview() and printCancelled() call click(), which moves none, so there the request
// itself has to check the date.
TEST_F(FormDateTest, LeavingByMouseOrAskingForTheReportRefusesADateThatDoesNotExist)
{
    TF_REscalaAbateV6* f = activeForm();
    struct Case {
        const char* what;
        std::function<bool()> leave; // true when a report window opened
    };
    const Case cases[] = {
        {"a click in the remark",
         [&] {
             QTest::mouseClick(f->mmObservacao->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
             return false;
         }},
        {"Visualiza clicked", [&] { return preview(); }},
        {"Imprime clicked", [&] { return printCancelled(); }},
        {"Ctrl+I (Visualiza)",
         [&] {
             // Must exist before the key is pressed: a modal window runs its own event loop inside
             // press(), which would not return until something closed it.
             esc::app::testing::OnModal closer([](QWidget* w) { w->close(); }, 500);
             press(Qt::Key_I, Qt::ControlModifier);
             return closer.fired();
         }},
        {"Ctrl+P (Imprime)",
         [&] {
             // Rejecting the dialog, rather than accepting it, keeps a run that wrongly gets this
             // far from printing.
             esc::app::testing::OnModal closer([](QWidget* w) { static_cast<QDialog*>(w)->reject(); }, 500);
             press(Qt::Key_P, Qt::ControlModifier);
             return closer.fired();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before ended on 31/04/2027. With a real date back in the box, enter() can take
        // the focus away without raising a refusal.
        f->cxDateEditDataAbate->setDate({2027, 3, 31});
        enter(Entry::Tab);
        type(QStringLiteral("31042027"));
        // From here on only the way of leaving can add a message.
        messages_.clear();
        EXPECT_FALSE(c.leave());
        QTest::qWait(20);
        // Exactly one: a way of leaving that triggers the check twice must not warn twice.
        ASSERT_EQ(messages_.count(), 1);
        EXPECT_EQ(messages_.messages()[0].text, QStringLiteral("Data inválida: 31/04/2027."));
        EXPECT_EQ(focused(), QStringLiteral("cxDateEditDataAbate"));
        EXPECT_TRUE(wholeSelected());
        EXPECT_FALSE(f->botaoClicado());
        EXPECT_EQ(f->relatorio().cds_Relatorio.active(), false); // no report ran
        EXPECT_TRUE(f->mmObservacao->toPlainText().isEmpty());
    }
    // Mended, the report runs on the date as typed.
    type(QStringLiteral("30042027"));
    // Drops the refusal of the last case. That refusal left the whole text selected, so the digits
    // just typed replaced it.
    messages_.clear();
    EXPECT_TRUE(preview());
    EXPECT_EQ(messages_.count(), 0);
    // The box still has the focus when the preview is asked for, so this shows that the typed text
    // reaches the query without leaving the box first.
    EXPECT_EQ(f->relatorio().Q_Relatorio.paramByName(QStringLiteral("DATA")).value.toDate(), QDate(2027, 4, 30));
}

// Moving through the calendar changes its own selection; Enter or a click on a day hands it to the
// box, while Esc and F4 close it and leave the box as it was.
TEST_F(FormDateTest, TheCalendarChangesTheDateOnlyWhenADayIsChosen)
{
    TF_REscalaAbateV6* f = activeForm();
    // The same calendar serves all the cases, so its selection and its signal connections outlast
    // a case unless they are reset.
    QCalendarWidget* cal = box()->calendarWidget();
    auto opened = [&] { return QTest::qWaitFor([&] { return cal->isVisible(); }, 2000); };
    auto closed = [&] { return QTest::qWaitFor([&] { return !cal->isVisible(); }, 2000); };
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<void()> act; // inside the open calendar
        // The last day signalled while the calendar was open; an invalid date when the selection
        // never changed.
        QDate selected;            // the calendar's day before the act closes it
        QString shown;             // the box afterwards
    };
    // Three weeks from 15/12/2026 is 21 days, 05/01/2027, so the move crosses both a month and a
    // year.
    const auto downThreeWeeks = [&] {
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Down);
    };
    // Page Up goes from December to November 2026, so the click on 20 gives 20/11/2026. Left
    // reaches 14/12, yet F4 closes without taking it and the box stays at 15/12.
    const Case cases[] = {
        {"F4, arrows into the next year, Esc", [&] { press(Qt::Key_F4); },
         [&] {
             downThreeWeeks();
             press(Qt::Key_Escape);
         },
         {2027, 1, 5}, "15/12/2026"},
        {"Alt+Down, arrows into the next year, Enter", [&] { press(Qt::Key_Down, Qt::AltModifier); },
         [&] {
             downThreeWeeks();
             press(Qt::Key_Return);
         },
         {2027, 1, 5}, "05/01/2027"},
        {"the button, the next month's button, Esc", [&] { QTest::mouseClick(box()->calendarButton(), Qt::LeftButton); },
         [&] {
             QTest::mouseClick(cal->findChild<QWidget*>(QStringLiteral("qt_calendar_nextmonth")), Qt::LeftButton);
             press(Qt::Key_Escape);
         },
         {}, "15/12/2026"}, // a new month shown, the day chosen stays
        {"the button, back a month with Page Up, a click on the 20th",
         [&] { QTest::mouseClick(box()->calendarButton(), Qt::LeftButton); },
         [&] {
             press(Qt::Key_PageUp);
             QTest::mouseClick(calendarView()->viewport(), Qt::LeftButton, {}, dayCell(20));
         },
         {2026, 11, 20}, "20/11/2026"},
        {"F4, Left, F4 closes", [&] { press(Qt::Key_F4); },
         [&] {
             press(Qt::Key_Left);
             press(Qt::Key_F4);
         },
         {2026, 12, 14}, "15/12/2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f->cxDateEditDataAbate->setDate({2026, 12, 15});
        enter(Entry::Tab);
        QDate seen;
        c.open();
        ASSERT_TRUE(opened());
        // The calendar must open on the box's date, not on the day where the previous case left
        // it.
        EXPECT_EQ(cal->selectedDate(), QDate(2026, 12, 15));
        // Connected after opening, so that a selection set by the opening itself is not taken for
        // a move of the user.
        QObject::connect(cal, &QCalendarWidget::selectionChanged, f, [&] { seen = cal->selectedDate(); });
        // While the calendar moves, the box keeps its date.
        QObject::connect(cal, &QCalendarWidget::selectionChanged, f,
                         [&] { EXPECT_EQ(box()->displayText(), QStringLiteral("15/12/2026")); });
        c.act();
        // Drops both connections made above. They hold references to `seen`, which ends with this
        // pass of the loop, and left connected they would also run in the next case.
        QObject::disconnect(cal, &QCalendarWidget::selectionChanged, f, nullptr);
        EXPECT_TRUE(closed());
        EXPECT_EQ(seen, c.selected);
        EXPECT_EQ(box()->displayText(), c.shown);
        EXPECT_TRUE(f->isVisible());
        // Waited for, since the focus may return to the box a little after the calendar is hidden.
        EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == QStringLiteral("cxDateEditDataAbate"); }, 1000))
            << focused().toStdString();
        EXPECT_EQ(messages_.count(), 0);
    }
}

// The menu's paste must follow the same rule as Ctrl+V: a whole, existing date is taken, anything
// else leaves 15/02/2027.
TEST_F(FormDateTest, TheContextMenuPastesAWholeDateToo)
{
    TF_REscalaAbateV6* f = activeForm();
    struct Case {
        QString clipboard;
        QString shown;
    };
    // One date in the other accepted form, one well formed but not in the calendar, and one that
    // is only a part of a date.
    const Case cases[] = {{"2027-03-31", "31/03/2027"}, {"31/04/2027", "15/02/2027"}, {"15", "15/02/2027"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard.toStdString());
        f->cxDateEditDataAbate->setDate({2027, 2, 15});
        enter(Entry::Tab);
        QGuiApplication::clipboard()->setText(c.clipboard);
        // Opens the menu from the keyboard, so no pointer position is involved.
        press(Qt::Key_F10, Qt::ShiftModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QStringList items;
        // Qt puts the shortcut after a tab in the item's text; only the part before it is
        // compared. The ampersands stay, so the access keys are checked along with the wording and
        // the order.
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                items << a->text().section(QLatin1Char('\t'), 0, 0);
        EXPECT_EQ(items, (QStringList{"&Desfazer", "&Refazer", "Recor&tar", "&Copiar", "C&olar", "Excluir",
                                      "Selecionar tudo"}));
        QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"));
        ASSERT_NE(paste, nullptr);
        EXPECT_EQ(paste->text().section(QLatin1Char('\t'), 0, 0), QStringLiteral("C&olar"));
        // Reaches the menu and not the form, because press() sends to the open pop-up when there
        // is one.
        press(Qt::Key_O); // "C&olar"
        // The menu must be gone before the next case, or its keys would go to the menu instead of
        // the box.
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000));
        EXPECT_EQ(box()->displayText(), c.shown);
    }
}
