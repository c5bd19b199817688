// The options form at the keyboard: real key presses on the shown form, delivered through its
// window to whichever control has the focus, as a user's keys are. Tab and Enter through the
// whole form, arrows inside and at the ends of each radio pair, the date editor's single stop,
// Ctrl+Enter in the remark. The date box itself: form_date_test.cpp.
#include "form_fixture.h"

#include <QCheckBox>
#include <QMenu>
#include <QWheelEvent>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace formtest;

namespace {

// Helpers for the tests below, which combine mouse clicks with keys: reading the radio buttons'
// state by name, giving the form its activation back, and clicking a control the way a mouse does.
// Names rather than pointers are compared, so a failure message says which control was meant.
class FormKeyboardTest : public FormKeysTest {
protected:
    // The checked radio buttons, by name.
    QStringList checkedRadios() const
    {
        // The order of the result is fixed by the list in the loop, pen-order pair first and
        // print-variant pair second, whatever was clicked last. Expected lists must be written in
        // that order. While each pair has exactly one button checked the result has two names; a
        // pair with none or both checked changes the length and fails the comparison.
        QStringList out;
        for (QRadioButton* r : {form_->rdbSequencia, form_->rdbLancamentos, form_->rbOrdemCompra,
                                form_->RbGTANumeroSerie})
            if (r->isChecked())
                out << r->objectName();
        return out;
    }

    // The offscreen platform leaves no window active once a pop-up has closed; a window system
    // gives the form its activation back.
    void reactivate()
    {
        // Does nothing when the form is already active, so it can be called before any key press.
        // A failed wait is recorded but does not stop the test.
        if (!form_->isActiveWindow()) {
            form_->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form_));
        }
    }

    // A click of the mouse: focuses the control (and checks a radio button).
    static void clickOn(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }
};

} // namespace

// Each case gets a form of its own, sets the radio buttons by mouse, then walks the whole tab
// order forwards and back. The checked buttons are compared after every Tab because a radio button
// must not become checked merely by receiving the focus.
TEST_F(FormKeyboardTest, TabVisitsTheControlsInOrderOneStopPerRadioPair)
{
    struct Case {
        const char* what;
        std::function<void(TF_REscalaAbateV6*)> set; // by mouse, before the Tab walk
        QStringList checked;                         // checked radio buttons, before and after
        QStringList stops;                           // focus after each Tab, from the company box
    };
    // The stop inside a pair is the checked button, so the expected stops change with the clicks.
    // In the third case the order goes to rdbLancamentos and back: rdbSequencia must be the stop
    // again, and RbGTANumeroSerie must stay checked, which shows that the two pairs do not affect
    // each other.
    const Case cases[] = {
        {"a fresh form", [](TF_REscalaAbateV6*) {},
         {"rdbSequencia", "rbOrdemCompra"},
         {"DBLookupComboBoxLinha", "cxDateEditDataAbate", "rdbSequencia", "ckbDescontarDevolucoes", "rbOrdemCompra",
          "chkImprimirAssinatura", "ChkBxPrevisao", "mmObservacao", "chkDestacarAlteracoes", "DBLookupComboBoxEmpresa"}},
        {"the second button of each pair chosen",
         [](TF_REscalaAbateV6* f) {
             clickOn(f->rdbLancamentos);
             clickOn(f->RbGTANumeroSerie);
         },
         {"rdbLancamentos", "RbGTANumeroSerie"},
         {"DBLookupComboBoxLinha", "cxDateEditDataAbate", "rdbLancamentos", "ckbDescontarDevolucoes",
          "RbGTANumeroSerie", "chkImprimirAssinatura", "ChkBxPrevisao", "mmObservacao", "chkDestacarAlteracoes", "DBLookupComboBoxEmpresa"}},
        {"the print variant chosen, then the order chosen and chosen back",
         [](TF_REscalaAbateV6* f) {
             clickOn(f->RbGTANumeroSerie);
             clickOn(f->rdbLancamentos);
             clickOn(f->rdbSequencia);
         },
         {"rdbSequencia", "RbGTANumeroSerie"},
         {"DBLookupComboBoxLinha", "cxDateEditDataAbate", "rdbSequencia", "ckbDescontarDevolucoes",
          "RbGTANumeroSerie", "chkImprimirAssinatura", "ChkBxPrevisao", "mmObservacao", "chkDestacarAlteracoes", "DBLookupComboBoxEmpresa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TF_REscalaAbateV6* f = activeForm();
        EXPECT_EQ(focused(), QStringLiteral("DBLookupComboBoxEmpresa")); // the form opens on the company
        c.set(f);
        EXPECT_EQ(checkedRadios(), c.checked);
        // The clicks of the case left the focus on a radio button. The walk has to start from the
        // company box, or the first Tab would land in the middle of the list.
        f->DBLookupComboBoxEmpresa->setFocus(Qt::MouseFocusReason);

        // Ten Tabs: nine reach the other controls and the tenth wraps round to the company box, so
        // the loop ends where it began.
        for (const QString& stop : c.stops) {
            press(Qt::Key_Tab);
            EXPECT_EQ(focused(), stop);
            EXPECT_EQ(checkedRadios(), c.checked) << "after Tab to " << stop.toStdString();
        }
        // Shift+Tab walks the same stops back.
        QStringList back = c.stops;
        // The focus is already on the last entry, the company box, so that entry is dropped before
        // reversing. The first Shift+Tab therefore wraps back to chkDestacarAlteracoes, and the
        // ninth ends on DBLookupComboBoxLinha.
        back.removeLast();
        std::reverse(back.begin(), back.end());
        for (const QString& stop : back) {
            press(Qt::Key_Tab, Qt::ShiftModifier);
            EXPECT_EQ(focused(), stop);
        }
        EXPECT_EQ(checkedRadios(), c.checked);
        // Choices made in one case must not reach the next, which expects the defaults and the
        // focus on the company box again.
        delete form_.data();
    }
}

// Every row of the table uses a new form, clicks one button and presses one arrow. Both focus and
// checked buttons are compared, since an arrow has to move the two together. The rows for the ends
// are there because a pair could otherwise wrap round or run on into the other pair: Right on
// rdbLancamentos must reach neither rdbSequencia nor rbOrdemCompra.
TEST_F(FormKeyboardTest, ArrowsMoveOnlyInsideEachRadioPair)
{
    struct Case {
        const char* start; // clicked first: focused and checked
        Qt::Key key;
        const char* focus; // the focus after the key
        QStringList checked;
    };
    // The click on the start button changes its own pair only, so the other pair is expected at
    // its default throughout: rbOrdemCompra in the first eight rows, rdbSequencia in the last
    // eight.
    const Case cases[] = {
        // Inside the pen-order pair.
        {"rdbSequencia", Qt::Key_Right, "rdbLancamentos", {"rdbLancamentos", "rbOrdemCompra"}},
        {"rdbSequencia", Qt::Key_Down, "rdbLancamentos", {"rdbLancamentos", "rbOrdemCompra"}},
        {"rdbLancamentos", Qt::Key_Left, "rdbSequencia", {"rdbSequencia", "rbOrdemCompra"}},
        {"rdbLancamentos", Qt::Key_Up, "rdbSequencia", {"rdbSequencia", "rbOrdemCompra"}},
        // Its ends: nothing moves, nothing changes.
        {"rdbSequencia", Qt::Key_Left, "rdbSequencia", {"rdbSequencia", "rbOrdemCompra"}},
        {"rdbSequencia", Qt::Key_Up, "rdbSequencia", {"rdbSequencia", "rbOrdemCompra"}},
        {"rdbLancamentos", Qt::Key_Right, "rdbLancamentos", {"rdbLancamentos", "rbOrdemCompra"}},
        {"rdbLancamentos", Qt::Key_Down, "rdbLancamentos", {"rdbLancamentos", "rbOrdemCompra"}},
        // Inside the print-variant pair.
        {"rbOrdemCompra", Qt::Key_Right, "RbGTANumeroSerie", {"rdbSequencia", "RbGTANumeroSerie"}},
        {"rbOrdemCompra", Qt::Key_Down, "RbGTANumeroSerie", {"rdbSequencia", "RbGTANumeroSerie"}},
        {"RbGTANumeroSerie", Qt::Key_Left, "rbOrdemCompra", {"rdbSequencia", "rbOrdemCompra"}},
        {"RbGTANumeroSerie", Qt::Key_Up, "rbOrdemCompra", {"rdbSequencia", "rbOrdemCompra"}},
        // Its ends.
        {"rbOrdemCompra", Qt::Key_Left, "rbOrdemCompra", {"rdbSequencia", "rbOrdemCompra"}},
        {"rbOrdemCompra", Qt::Key_Up, "rbOrdemCompra", {"rdbSequencia", "rbOrdemCompra"}},
        {"RbGTANumeroSerie", Qt::Key_Right, "RbGTANumeroSerie", {"rdbSequencia", "RbGTANumeroSerie"}},
        {"RbGTANumeroSerie", Qt::Key_Down, "RbGTANumeroSerie", {"rdbSequencia", "RbGTANumeroSerie"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << QTest::toString(c.key));
        TF_REscalaAbateV6* f = activeForm();
        auto* start = f->findChild<QRadioButton*>(QLatin1String(c.start));
        ASSERT_NE(start, nullptr);
        clickOn(start);
        // An assertion rather than an expectation: with the focus elsewhere the arrow would go to
        // another control and the results after it would mean nothing.
        ASSERT_EQ(focused(), QLatin1String(c.start));
        press(c.key);
        EXPECT_EQ(focused(), QLatin1String(c.focus));
        EXPECT_EQ(checkedRadios(), c.checked);
        delete form_.data();
    }

    // Reached with Tab, the pen order changes with the arrows; Tab then goes on to the returns box,
    // and the print variant is the next stop after it.
    TF_REscalaAbateV6* f = activeForm();
    f->cxDateEditDataAbate->setFocus(Qt::MouseFocusReason);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), QStringLiteral("rdbSequencia"));
    // The first Down moves to rdbLancamentos; the second finds the end of the pair and must leave
    // it there.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(checkedRadios(), (QStringList{"rdbLancamentos", "rbOrdemCompra"}));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("ckbDescontarDevolucoes"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("rbOrdemCompra"));
    press(Qt::Key_Right);
    EXPECT_EQ(checkedRadios(), (QStringList{"rdbLancamentos", "RbGTANumeroSerie"}));
    // The options handed to the report have to follow the arrows as they would follow clicks:
    // RbGTANumeroSerie gives gta true, and rdbLancamentos gives porSequencia false.
    EXPECT_EQ(f->opcoes().gta, true);
    EXPECT_EQ(f->opcoes().porSequencia, false);
}

// The tab order is walked twice on one form, once with the main Return key and once with the
// keypad's Enter. Each round ends on the company box. The values are compared only after both
// rounds, so they cover everything Enter passed through.
TEST_F(FormKeyboardTest, EnterActsAsTabThroughTheWholeFormAndTypesNothing)
{
    TF_REscalaAbateV6* f = activeForm();
    // Some text to start with, so that a line break typed into the remark, or a replaced text,
    // shows in the comparison at the end.
    f->mmObservacao->setPlainText(QStringLiteral("abc"));
    const QStringList stops = {"DBLookupComboBoxLinha", "cxDateEditDataAbate", "rdbSequencia",
                               "ckbDescontarDevolucoes", "rbOrdemCompra", "chkImprimirAssinatura",
                               "ChkBxPrevisao", "mmObservacao", "chkDestacarAlteracoes", "DBLookupComboBoxEmpresa"};
    const QDate date = f->cxDateEditDataAbate->date();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(QTest::toString(key));
        f->DBLookupComboBoxEmpresa->setFocus(Qt::MouseFocusReason);
        for (const QString& stop : stops) {
            press(key);
            EXPECT_EQ(focused(), stop);
        }
    }
    // Shift+Enter as well.
    press(Qt::Key_Return, Qt::ShiftModifier);
    // Shift does not reverse the direction here as it does with Tab: from the company box the
    // focus goes forward to the line box, not back to chkDestacarAlteracoes.
    EXPECT_EQ(focused(), QStringLiteral("DBLookupComboBoxLinha"));

    EXPECT_EQ(f->mmObservacao->toPlainText(), QStringLiteral("abc"));
    EXPECT_FALSE(f->ckbDescontarDevolucoes->isChecked());
    EXPECT_FALSE(f->chkImprimirAssinatura->isChecked());
    EXPECT_FALSE(f->ChkBxPrevisao->isChecked());
    EXPECT_TRUE(f->chkDestacarAlteracoes->isChecked());
    EXPECT_EQ(checkedRadios(), (QStringList{"rdbSequencia", "rbOrdemCompra"}));
    EXPECT_EQ(f->cxDateEditDataAbate->date(), date);
    EXPECT_EQ(f->DBLookupComboBoxEmpresa->KeyValue().toInt(), 1);
    // Enter on the company box must move on without dropping its list down, and no Enter on the
    // way may close the form or raise a message.
    EXPECT_FALSE(f->DBLookupComboBoxEmpresa->view()->isVisible());
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(messages_.count(), 0);
}

TEST_F(FormKeyboardTest, CtrlEnterBreaksTheLineInTheRemark)
{
    TF_REscalaAbateV6* f = activeForm();
    f->ChkBxPrevisao->setFocus(Qt::MouseFocusReason);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), QStringLiteral("mmObservacao"));
    type(QStringLiteral("Lote 3"));
    press(Qt::Key_Return, Qt::ControlModifier);
    type(QStringLiteral("GTA"));
    // Qt reports the keypad's Enter as Key_Enter with KeypadModifier set, so the form must
    // recognise Ctrl while another modifier is present.
    press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    type(QStringLiteral("ok"));
    EXPECT_EQ(f->mmObservacao->toPlainText(), QStringLiteral("Lote 3\nGTA\nok"));
    EXPECT_EQ(focused(), QStringLiteral("mmObservacao"));
    // Plain Enter still moves on, and the remark goes to the report as typed.
    press(Qt::Key_Return);
    EXPECT_EQ(focused(), QStringLiteral("chkDestacarAlteracoes"));
    EXPECT_EQ(f->opcoes().observacao, QStringLiteral("Lote 3\nGTA\nok"));

    // Outside a memo Ctrl+Enter is Enter: it moves on and changes nothing.
    f->ckbDescontarDevolucoes->setFocus(Qt::MouseFocusReason);
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(focused(), QStringLiteral("rbOrdemCompra"));
    EXPECT_FALSE(f->ckbDescontarDevolucoes->isChecked());
}

TEST_F(FormKeyboardTest, TheDateIsOneTabStop)
{
    TF_REscalaAbateV6* f = activeForm();
    // A fixed date instead of today's, so that the comparison at the end shows that neither the
    // caret keys nor leaving the box changed it.
    f->cxDateEditDataAbate->setDate(QDate(2026, 12, 15));
    f->DBLookupComboBoxLinha->setFocus(Qt::MouseFocusReason);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), QStringLiteral("cxDateEditDataAbate"));
    // Left and Right move the caret inside the box; Tab leaves it whatever the caret.
    press(Qt::Key_Right);
    // Two steps to the right put the caret away from where it was on entry. An editor with a stop
    // for each part of the date would then need more than one Tab to leave, or would leave at a
    // different point. The same is tried backwards below, after a Left.
    press(Qt::Key_Right);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("rdbSequencia"));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("cxDateEditDataAbate"));
    press(Qt::Key_Left);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("DBLookupComboBoxLinha"));
    EXPECT_EQ(f->opcoes().data, QDate(2026, 12, 15));
    EXPECT_EQ(messages_.count(), 0);
}

// The cases share one form and run in order, each starting from the company the previous one left:
// Down takes 1 to 2, Up takes 2 back to 1, Home goes to 0. A case inserted or moved changes what
// the later ones must expect. After each one the company key, the query parameter and the rows of
// the line box must agree.
TEST_F(FormKeyboardTest, EveryCompanyChangeOnTheClosedListRequeriesTheLines)
{
    TF_REscalaAbateV6* f = activeForm();
    TDBLookupComboBox* empresa = f->DBLookupComboBoxEmpresa;
    choose(f->DBLookupComboBoxLinha, 11); // "Novilhas", of company 1: kept by key throughout
    reactivate();
    // Keys typed within this interval add up to one search text. Every case therefore ends with a
    // wait slightly longer than it; without that, the "2" typed after "frigorifico a" would be
    // searched as "frigorifico a2".
    const int interval = QApplication::keyboardInputInterval();
    struct Case {
        const char* what;
        std::function<void()> act;
        int company;
        QList<int> lines;
        QString line; // the line box's text
    };
    const Case cases[] = {
        {"Down", [&] { press(Qt::Key_Down); }, 2, {0, 20}, ""},
        {"Up", [&] { press(Qt::Key_Up); }, 1, {0, 10, 11}, "Novilhas"},
        {"Home", [&] { press(Qt::Key_Home); }, 0, {0, 10, 11, 20}, "Novilhas"},
        {"End", [&] { press(Qt::Key_End); }, 2, {0, 20}, ""},
        {"the start of a name, accents and case aside", [&] { type(QStringLiteral("frigorifico a")); }, 1,
         {0, 10, 11}, "Novilhas"},
        {"a code", [&] { type(QStringLiteral("2")); }, 2, {0, 20}, ""},
        {"the shown text", [&] { type(QStringLiteral("(1")); }, 1, {0, 10, 11}, "Novilhas"},
        {"a first letter again goes on to its next company", [&] { type(QStringLiteral("ff")); }, 1, {0, 10, 11},
         "Novilhas"},
        {"not the start of a name: nothing changes", [&] { type(QStringLiteral("beta")); }, 1, {0, 10, 11},
         "Novilhas"},
        {"the wheel over the focused list", [&] {
             // One wheel notch towards the user: angles are in eighths of a degree, so -120 is 15
             // degrees. The local position is relative to the form, not to the box, because the
             // event is handed to the form's window.
             QWheelEvent e(QPointF(empresa->mapTo(f, empresa->rect().center())),
                           QPointF(empresa->mapToGlobal(empresa->rect().center())), QPoint(), QPoint(0, -120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             // Sent to the window, so that Qt finds the control under the pointer itself, as with
             // a real wheel event.
             QCoreApplication::sendEvent(f->windowHandle(), &e);
         },
         2, {0, 20}, ""},
    };
    // Focused once for all the cases; none of them may lose the focus, or the keys of the next
    // would go elsewhere.
    empresa->setFocus(Qt::TabFocusReason);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_FALSE(empresa->view()->isVisible());
        EXPECT_EQ(empresa->KeyValue().toInt(), c.company);
        EXPECT_EQ(f->Q_LinhaProducao.paramByName(QStringLiteral("codigo_empresa")).value.toInt(), c.company);
        EXPECT_EQ(keys(f->DBLookupComboBoxLinha), c.lines);
        // The line's key outlives a company that does not have it. With company 2 the rows are 0
        // and 20, so key 11 stays while the text is empty; back on company 1 the same key shows
        // "Novilhas" again without a new choice.
        EXPECT_EQ(f->DBLookupComboBoxLinha->KeyValue().toInt(), 11);
        EXPECT_EQ(f->DBLookupComboBoxLinha->currentText(), c.line);
        EXPECT_EQ(focused(), QStringLiteral("DBLookupComboBoxEmpresa"));
        QTest::qWait(interval + 50); // the next keys start a new search
    }
    // The run goes by what the boxes show.
    ASSERT_TRUE(preview());
    // The wheel case came last and left the company at 2, so the report's own query must have
    // received 2.
    EXPECT_EQ(f->relatorio().Q_Relatorio.paramByName(QStringLiteral("CODIGO_EMPRESA")).value.toDouble(), 2.0);
    EXPECT_EQ(messages_.count(), 0);
}

// Each case opens the same list twice from the same value, leaving it first with Esc and then with
// Enter. While a list is open these keys belong to it: Esc must not close the form, and Enter must
// not move on to the next control.
TEST_F(FormKeyboardTest, EscapeAndEnterActOnTheOpenListAlone)
{
    TF_REscalaAbateV6* f = activeForm();
    auto empresa = [f] { return f->DBLookupComboBoxEmpresa->currentText(); };
    auto linha = [f] { return f->DBLookupComboBoxLinha->currentText(); };
    auto data = [f] { return f->cxDateEditDataAbate->displayText(); };
    struct Case {
        const char* control;
        Qt::Key key;
        Qt::KeyboardModifiers mods; // that opens the list
        std::function<void()> reset;
        std::function<QString()> value;
        int downs;       // moves in the open list
        QString chosen;  // the value after Enter
    };
    // The order matters. The line case runs after the company cases have left company 2, whose
    // rows are 0 and 20, so one Down from 0 reaches 20, "Bovinos". In the calendar each Down is a
    // week: from 15/12/2026 three of them give 22/12, 29/12 and 05/01/2027, across the month and
    // the year.
    const Case cases[] = {
        {"DBLookupComboBoxEmpresa", Qt::Key_F4, Qt::NoModifier, [f] { choose(f->DBLookupComboBoxEmpresa, 1); },
         empresa, 1, "(2) Frigorífico Beta"},
        {"DBLookupComboBoxEmpresa", Qt::Key_Down, Qt::AltModifier, [f] { choose(f->DBLookupComboBoxEmpresa, 1); },
         empresa, 1, "(2) Frigorífico Beta"},
        {"DBLookupComboBoxLinha", Qt::Key_F4, Qt::NoModifier, [f] { choose(f->DBLookupComboBoxLinha, 0); }, linha, 1,
         "Bovinos"},
        {"cxDateEditDataAbate", Qt::Key_F4, Qt::NoModifier, [f] { f->cxDateEditDataAbate->setDate({2026, 12, 15}); },
         data, 3, "05/01/2027"},
        {"cxDateEditDataAbate", Qt::Key_Down, Qt::AltModifier,
         [f] { f->cxDateEditDataAbate->setDate({2026, 12, 15}); }, data, 3, "05/01/2027"},
    };
    // Returns false when no pop-up appears within two seconds, and the callers then stop the test,
    // since the following keys would act on the form itself.
    auto open = [&](const Case& c) {
        f->findChild<QWidget*>(QLatin1String(c.control))->setFocus(Qt::TabFocusReason);
        press(c.key, c.mods);
        return QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
    };
    // Pending events are handled before returning so that the value is read only once the close-up
    // has run. The form is then made active again, or the next keys would not find a focused
    // control.
    auto closed = [&] {
        const bool gone = QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000);
        QCoreApplication::processEvents(); // the close-up
        reactivate();
        return gone;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " " << QTest::toString(c.key));
        c.reset();
        reactivate();
        const QString before = c.value();
        // Esc: the list closes, the form stays, nothing is chosen.
        ASSERT_TRUE(open(c));
        // The cursor is moved on purpose before Esc: had it stayed on the current row, a list that
        // wrongly took the row would show the same value.
        for (int i = 0; i < c.downs; ++i)
            press(Qt::Key_Down);
        press(Qt::Key_Escape);
        EXPECT_TRUE(closed());
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(c.value(), before);
        EXPECT_EQ(focused(), QLatin1String(c.control));
        // Enter: the row (day) under the cursor is chosen; the focus stays on the control.
        ASSERT_TRUE(open(c));
        // Esc left the old value in place, so the list opens on the same row as before and the
        // same number of steps leads to the chosen value.
        for (int i = 0; i < c.downs; ++i)
            press(Qt::Key_Down);
        press(Qt::Key_Return);
        EXPECT_TRUE(closed());
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(c.value(), c.chosen);
        EXPECT_EQ(focused(), QLatin1String(c.control));
        // Esc with the list closed leaves the form open as well.
        press(Qt::Key_Escape);
        EXPECT_TRUE(f->isVisible());
    }
    // The company chosen in its list has its own lines.
    EXPECT_EQ(f->DBLookupComboBoxEmpresa->KeyValue().toInt(), 2);
    EXPECT_EQ(keys(f->DBLookupComboBoxLinha), (QList<int>{0, 20}));

    // Type-ahead in the open list finds a company by its name too; Enter takes it.
    ASSERT_TRUE(open(cases[0]));
    // The company is 2 at this point, so finding company 1 is a real change.
    type(QStringLiteral("frigorifico a"));
    press(Qt::Key_Return);
    EXPECT_TRUE(closed());
    EXPECT_EQ(f->DBLookupComboBoxEmpresa->KeyValue().toInt(), 1);
    EXPECT_EQ(keys(f->DBLookupComboBoxLinha), (QList<int>{0, 10, 11}));
    EXPECT_EQ(messages_.count(), 0);
}

TEST_F(FormKeyboardTest, TheFocusFrameShowsFromTheStartAndTheFocusComesBackAfterARun)
{
    TF_REscalaAbateV6* f = activeForm();
    ASSERT_EQ(focused(), QStringLiteral("DBLookupComboBoxEmpresa"));
    EXPECT_TRUE(f->testAttribute(Qt::WA_KeyboardFocusChange));
    // The company box looks different with the focus than without it: the frame shows.
    const QImage withFocus = f->DBLookupComboBoxEmpresa->grab().toImage();
    f->DBLookupComboBoxLinha->setFocus(Qt::MouseFocusReason);
    const QImage without = f->DBLookupComboBoxEmpresa->grab().toImage();
    EXPECT_NE(withFocus, without);

    struct Case {
        const char* control;
        std::function<bool()> run; // true when the run's window opened
    };
    const Case cases[] = {
        {"cxDateEditDataAbate", [&] { return preview(); }},
        {"ckbDescontarDevolucoes", [&] { return printCancelled(); }},
        {"mmObservacao", [&] {
             // Set up before the key press, because the press does not return until the modal
             // window has closed. Whether it fired tells that the window opened at all.
             esc::app::testing::OnModal closer([](QWidget* w) { w->close(); });
             press(Qt::Key_I, Qt::ControlModifier);
             return closer.fired();
         }},
        {"DBLookupComboBoxLinha", [&] {
             esc::app::testing::OnModal closer([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
             press(Qt::Key_P, Qt::ControlModifier);
             return closer.fired();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        f->findChild<QWidget*>(QLatin1String(c.control))->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.run());
        // The form remembers its focus control even while it is not the active window, so this
        // holds before activation. Activation is asynchronous, hence the wait before the actual
        // focus is compared.
        EXPECT_EQ(f->focusWidget()->objectName(), QLatin1String(c.control));
        f->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == QLatin1String(c.control); }, 1000)) << focused().toStdString();
    }
    EXPECT_EQ(messages_.count(), 0);
}

// The remark and the date box have a context menu, the check box and the company box have none. In
// both situations the keys must leave the focus, the form and the check box as they were.
TEST_F(FormKeyboardTest, ShiftF10AndTheMenuKeyOpenTheContextMenuWhereThereIsOne)
{
    TF_REscalaAbateV6* f = activeForm();
    struct Case {
        const char* control;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool menu;
    };
    const Case cases[] = {
        {"mmObservacao", Qt::Key_F10, Qt::ShiftModifier, true},
        {"mmObservacao", Qt::Key_Menu, Qt::NoModifier, true},
        {"cxDateEditDataAbate", Qt::Key_F10, Qt::ShiftModifier, true},
        {"cxDateEditDataAbate", Qt::Key_Menu, Qt::NoModifier, true},
        {"ckbDescontarDevolucoes", Qt::Key_F10, Qt::ShiftModifier, false},
        {"DBLookupComboBoxEmpresa", Qt::Key_Menu, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " " << QTest::toString(c.key));
        QWidget* w = f->findChild<QWidget*>(QLatin1String(c.control));
        w->setFocus(Qt::TabFocusReason);
        press(c.key, c.mods);
        // Null when no pop-up is open and also when the open one is not a menu, such as a
        // drop-down list.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_EQ(menu != nullptr, c.menu);
        if (menu) {
            EXPECT_TRUE(menu->actions().size() > 3);
            // Near the control.
            EXPECT_LT((menu->pos() - w->mapToGlobal(QPoint(0, 0))).manhattanLength(), w->width() + w->height());
            // An open menu takes the keyboard, so it has to be gone before the focus is compared
            // and the next case presses its key.
            press(Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000));
        }
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(focused(), QLatin1String(c.control));
        EXPECT_FALSE(f->ckbDescontarDevolucoes->isChecked());
    }
}
