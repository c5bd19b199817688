// The options form at the keyboard: real key presses on the shown form, delivered through its
// window to whichever control has the focus, as a user's keys are. Tab and Enter through the
// whole form, arrows inside and at the ends of each radio pair, the date editor's single stop,
// Ctrl+Enter in the remark. The date box itself: form_date_test.cpp.
#include "form_fixture.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace formtest;

namespace {

class FormKeyboardTest : public FormKeysTest {
protected:
    // The checked radio buttons, by name.
    QStringList checkedRadios() const
    {
        QStringList out;
        for (QRadioButton* r : {form_->rdbSequencia, form_->rdbLancamentos, form_->rbOrdemCompra,
                                form_->RbGTANumeroSerie})
            if (r->isChecked())
                out << r->objectName();
        return out;
    }

    // A click of the mouse: focuses the control (and checks a radio button).
    static void clickOn(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }
};

} // namespace

TEST_F(FormKeyboardTest, TabVisitsTheControlsInOrderOneStopPerRadioPair)
{
    struct Case {
        const char* what;
        std::function<void(TF_REscalaAbateV6*)> set; // by mouse, before the Tab walk
        QStringList checked;                         // checked radio buttons, before and after
        QStringList stops;                           // focus after each Tab, from the company box
    };
    const Case cases[] = {
        {"a fresh form", [](TF_REscalaAbateV6*) {},
         {"rdbSequencia", "rbOrdemCompra"},
         {"DBLookupComboBoxLinha", "cxDateEditDataAbate", "rdbSequencia", "ckbDescontarDevolucoes", "rbOrdemCompra",
          "chkImprimirAssinatura", "ChkBxPrevisao", "mmObservacao", "DBLookupComboBoxEmpresa"}},
        {"the second button of each pair chosen",
         [](TF_REscalaAbateV6* f) {
             clickOn(f->rdbLancamentos);
             clickOn(f->RbGTANumeroSerie);
         },
         {"rdbLancamentos", "RbGTANumeroSerie"},
         {"DBLookupComboBoxLinha", "cxDateEditDataAbate", "rdbLancamentos", "ckbDescontarDevolucoes",
          "RbGTANumeroSerie", "chkImprimirAssinatura", "ChkBxPrevisao", "mmObservacao", "DBLookupComboBoxEmpresa"}},
        {"the print variant chosen, then the order chosen and chosen back",
         [](TF_REscalaAbateV6* f) {
             clickOn(f->RbGTANumeroSerie);
             clickOn(f->rdbLancamentos);
             clickOn(f->rdbSequencia);
         },
         {"rdbSequencia", "RbGTANumeroSerie"},
         {"DBLookupComboBoxLinha", "cxDateEditDataAbate", "rdbSequencia", "ckbDescontarDevolucoes",
          "RbGTANumeroSerie", "chkImprimirAssinatura", "ChkBxPrevisao", "mmObservacao", "DBLookupComboBoxEmpresa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TF_REscalaAbateV6* f = activeForm();
        EXPECT_EQ(focused(), QStringLiteral("DBLookupComboBoxEmpresa")); // the form opens on the company
        c.set(f);
        EXPECT_EQ(checkedRadios(), c.checked);
        f->DBLookupComboBoxEmpresa->setFocus(Qt::MouseFocusReason);

        for (const QString& stop : c.stops) {
            press(Qt::Key_Tab);
            EXPECT_EQ(focused(), stop);
            EXPECT_EQ(checkedRadios(), c.checked) << "after Tab to " << stop.toStdString();
        }
        // Shift+Tab walks the same stops back.
        QStringList back = c.stops;
        back.removeLast();
        std::reverse(back.begin(), back.end());
        for (const QString& stop : back) {
            press(Qt::Key_Tab, Qt::ShiftModifier);
            EXPECT_EQ(focused(), stop);
        }
        EXPECT_EQ(checkedRadios(), c.checked);
        delete form_.data();
    }
}

TEST_F(FormKeyboardTest, ArrowsMoveOnlyInsideEachRadioPair)
{
    struct Case {
        const char* start; // clicked first: focused and checked
        Qt::Key key;
        const char* focus; // the focus after the key
        QStringList checked;
    };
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
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(checkedRadios(), (QStringList{"rdbLancamentos", "rbOrdemCompra"}));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("ckbDescontarDevolucoes"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("rbOrdemCompra"));
    press(Qt::Key_Right);
    EXPECT_EQ(checkedRadios(), (QStringList{"rdbLancamentos", "RbGTANumeroSerie"}));
    EXPECT_EQ(f->opcoes().gta, true);
    EXPECT_EQ(f->opcoes().porSequencia, false);
}

TEST_F(FormKeyboardTest, EnterActsAsTabThroughTheWholeFormAndTypesNothing)
{
    TF_REscalaAbateV6* f = activeForm();
    f->mmObservacao->setPlainText(QStringLiteral("abc"));
    const QStringList stops = {"DBLookupComboBoxLinha", "cxDateEditDataAbate", "rdbSequencia",
                               "ckbDescontarDevolucoes", "rbOrdemCompra", "chkImprimirAssinatura",
                               "ChkBxPrevisao", "mmObservacao", "DBLookupComboBoxEmpresa"};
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
    EXPECT_EQ(focused(), QStringLiteral("DBLookupComboBoxLinha"));

    EXPECT_EQ(f->mmObservacao->toPlainText(), QStringLiteral("abc"));
    EXPECT_FALSE(f->ckbDescontarDevolucoes->isChecked());
    EXPECT_FALSE(f->chkImprimirAssinatura->isChecked());
    EXPECT_FALSE(f->ChkBxPrevisao->isChecked());
    EXPECT_EQ(checkedRadios(), (QStringList{"rdbSequencia", "rbOrdemCompra"}));
    EXPECT_EQ(f->cxDateEditDataAbate->date(), date);
    EXPECT_EQ(f->DBLookupComboBoxEmpresa->KeyValue().toInt(), 1);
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
    press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    type(QStringLiteral("ok"));
    EXPECT_EQ(f->mmObservacao->toPlainText(), QStringLiteral("Lote 3\nGTA\nok"));
    EXPECT_EQ(focused(), QStringLiteral("mmObservacao"));
    // Plain Enter still moves on, and the remark goes to the report as typed.
    press(Qt::Key_Return);
    EXPECT_EQ(focused(), QStringLiteral("DBLookupComboBoxEmpresa"));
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
    f->cxDateEditDataAbate->setDate(QDate(2026, 12, 15));
    f->DBLookupComboBoxLinha->setFocus(Qt::MouseFocusReason);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), QStringLiteral("cxDateEditDataAbate"));
    // Left and Right move the caret inside the box; Tab leaves it whatever the caret.
    press(Qt::Key_Right);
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
