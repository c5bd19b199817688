/*
 * These tests drive real forms with synthetic keys, clicks and menu commands, then check what the
 * user would notice: focus, text, cursor, message boxes and window state. Most window tests put
 * controls and callbacks in place first and call activate() afterwards, because focus and key
 * delivery depend on an active window. The provider flag tests need no window and work on a small
 * in-memory dataset. The print tests share one subclass whose replaceable callback stands in for
 * the report, so a test can look at the form from inside a run, from a dialog nested in it, and
 * after it ends.
 */
#include "framework/C_Print_Form7.h"
#include "framework/Controls.h"
#include "framework/NumEdit.h"
#include "framework_test_support.h"
#include "platform/app/testing.h"
#include "platform/common/errors.h"
#include "platform/data/clientdataset.h"
#include "support/clipping.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace esc::framework;
using namespace esc::framework::testsupport;
using esc::app::testing::MessageCapture;
using esc::app::testing::OnModal;
namespace data = esc::data;

namespace {

// Both suites inherit WidgetTest for its suite set-up: the application object has to exist before
// the first form is built. The BaseFormFlags tests further down use plain TEST, since they create
// no widget.
class BaseFormTest : public WidgetTest {};
class PrintFormTest : public WidgetTest {};

// A report form as the library's report forms plug in: its own preview handler, the print button
// bound to the same handler.
class ReportForm : public TCF_Print_Form7 {
public:
    // May be left empty, in which case a click goes no further than the base handler. Tests also
    // replace it between two runs of the same form.
    std::function<void(QObject*)> run;
    void B_VisualizaClick(QObject* sender) override
    {
        // The base handler goes first, so run sees the form in whatever state that leaves. Nothing
        // is caught here: an exception from run travels on to whoever called the handler, and the
        // error test depends on that.
        TCF_Print_Form7::B_VisualizaClick(sender);
        if (run)
            run(sender);
    }
    // Forwards the sender untouched through the virtual handler, so the sender alone tells a print
    // from a preview.
    void B_ImprimeOnClick(QObject* sender) override { B_VisualizaClick(sender); }
};

} // namespace

TEST_F(BaseFormTest, ToolbarStripComponentsAndSettings)
{
    TCF_Global_Form7 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("<Inserir um Título>"));
    EXPECT_EQ(form.size(), QSize(615, 335));
    // findChild searches all descendants by object name, so this loop proves that the names are
    // set but not how the widgets are nested. The parentWidget() checks below cover the nesting.
    for (const char* name : {"Panel_ToolBar", "Panel_TopToolBar", "ToolBar1", "Bevel_Panel", "Panel_Separator_1",
                             "Template_Separator1"})
        EXPECT_NE(form.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    // The plain strip height is also the starting point of the print form, whose test expects 37
    // plus the extra height of its toolbar.
    EXPECT_EQ(form.Panel_ToolBar->height(), 37);
    EXPECT_EQ(form.Panel_ToolBar->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(form.Panel_TopToolBar->parentWidget(), form.Panel_ToolBar);
    EXPECT_EQ(form.ToolBar1->parentWidget(), form.Panel_ToolBar);
    EXPECT_EQ(form.Template_Separator1->width(), 4);
    EXPECT_EQ(form.font().family(), QStringLiteral("MS Sans Serif"));
}

TEST_F(BaseFormTest, EnterMovesToTheNextControlAndTypesNothing)
{
    TCF_Global_Form7 form;
    auto* lay = new QVBoxLayout(form.clientArea());
    auto* edit = new QLineEdit(QStringLiteral("abc"));
    auto* check = new QCheckBox(QStringLiteral("x"));
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("um"), QStringLiteral("dois")});
    auto* memo = new QPlainTextEdit(QStringLiteral("linha"));
    auto* rich = new QTextEdit(QStringLiteral("rico"));
    auto* last = new QLineEdit;
    // The controls are created without a parent; the layout hands them to the client area, and so
    // to the form, which deletes them. The order of adding is also the focus order that the steps
    // below expect.
    for (QWidget* w : std::initializer_list<QWidget*>{edit, check, combo, memo, rich, last})
        lay->addWidget(w);
    // A line edit emits returnPressed when Enter reaches it, so a count of zero at the end shows
    // that the form took the key first.
    QSignalSpy returnPressed(edit, &QLineEdit::returnPressed);
    activate(&form);

    // Each pair is a control and its successor in the focus chain. The types differ because each
    // has its own use for keys: the memos would break the line, for example.
    const std::vector<std::pair<QWidget*, QWidget*>> steps = {
        {edit, check}, {check, combo}, {combo, memo}, {memo, rich}, {rich, last}};
    for (const auto& [from, to] : steps) {
        SCOPED_TRACE(from->metaObject()->className());
        // Focus is set anew for each step, so one failed move does not spoil the steps after it.
        from->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(from->hasFocus());
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_TRUE(to->hasFocus());
    }
    QTest::keyClick(last, Qt::Key_Enter); // keypad Enter too
    // Only leaving the last control is checked; where the focus lands from there is left open.
    EXPECT_FALSE(last->hasFocus());
    EXPECT_EQ(returnPressed.count(), 0);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("linha"));
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("rico"));
    EXPECT_FALSE(check->isChecked());
    EXPECT_TRUE(form.isVisible());

    // Other keys reach the control unchanged.
    memo->setFocus();
    // The memo's cursor starts at the beginning of its text, so without this move the result would
    // be "!linha".
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral("!"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("linha!"));
}

TEST_F(BaseFormTest, CtrlEnterBreaksTheLineInAnEditableMemoAndActsAsEnterElsewhere)
{
    TCF_Global_Form7 form;
    auto* lay = new QVBoxLayout(form.clientArea());
    auto* plain = new QPlainTextEdit;
    auto* rich = new QTextEdit;
    auto* readOnly = new QPlainTextEdit(QStringLiteral("fixo"));
    readOnly->setReadOnly(true);
    auto* edit = new QLineEdit;
    auto* last = new QLineEdit;
    for (QWidget* w : std::initializer_list<QWidget*>{plain, rich, readOnly, edit, last})
        lay->addWidget(w);
    activate(&form);
    // Keys as the keyboard sends them: to the window, which gives them to the focused control.
    const auto press = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // The window handle exists only once the form has been shown, so both helpers may be
        // called only after activate().
        QTest::keyClick(form.windowHandle(), k, m);
    };
    const auto type = [&](const char* text) {
        // QTest::keyClicks takes a widget and not a window, hence one keyClick for each character.
        for (const char* c = text; *c; ++c)
            QTest::keyClick(form.windowHandle(), *c);
    };

    // The two editable memos are neighbours in the focus chain. Shift+Enter leaves the first for
    // the second and the second for the read-only memo, which is why that one is expected to have
    // the focus after the loop.
    for (QWidget* memo : {static_cast<QWidget*>(plain), static_cast<QWidget*>(rich)}) {
        SCOPED_TRACE(memo->metaObject()->className());
        memo->setFocus(Qt::MouseFocusReason);
        type("um");
        press(Qt::Key_Return, Qt::ControlModifier);
        type("dois");
        // The keypad's Enter is a different key code and carries its own modifier, so it is tried
        // separately from Return.
        press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        type("tres");
        EXPECT_TRUE(memo->hasFocus());
        press(Qt::Key_Return, Qt::ShiftModifier); // Shift+Enter is Enter: moves on
        EXPECT_FALSE(memo->hasFocus());
    }
    // Two breaks for two Ctrl+Enter presses. A trailing line break here would mean that
    // Shift+Enter had also reached the memo before the focus moved.
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("um\ndois\ntres"));
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("um\ndois\ntres"));

    // A read-only memo and an edit box take nothing: Ctrl+Enter moves on as Enter does.
    EXPECT_TRUE(readOnly->hasFocus());
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(edit->hasFocus());
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(last->hasFocus());
    // The contents are compared as well as the focus, since a key could move the focus and still
    // leave a line break behind.
    EXPECT_EQ(readOnly->toPlainText(), QStringLiteral("fixo"));
    EXPECT_EQ(edit->text(), QString());
}

TEST_F(BaseFormTest, EnterInTheDataGridStepsToTheNextColumnWithWrap)
{
    TCF_Global_Form7 form;
    auto* lay = new QVBoxLayout(form.clientArea());
    QStandardItemModel model(2, 3);
    auto* grid = new TDBGrid;
    // Views do not own their model, so one model can serve both tables while each keeps its own
    // current cell.
    grid->setModel(&model);
    auto* plain = new QTableView;
    plain->setModel(&model);
    auto* after = new QLineEdit;
    lay->addWidget(grid);
    lay->addWidget(plain);
    lay->addWidget(after);
    QSignalSpy activated(grid, &QAbstractItemView::activated);
    activate(&form);

    grid->setFocus();
    // Starting at row 1, column 1 of a 2 by 3 model, the first Enter goes to column 2 and the
    // second back to column 0. The row stays 1, so the wrap happens within the row.
    grid->setCurrentIndex(model.index(1, 1));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex(), model.index(1, 2));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex(), model.index(1, 0)); // last column wraps to the first
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(activated.count(), 2); // the grid received both Enters

    // A table that is not the framework's grid behaves like any control.
    plain->setFocus();
    plain->setCurrentIndex(model.index(0, 0));
    QTest::keyClick(plain, Qt::Key_Return);
    // Here Enter leaves the table, and the unchanged current cell shows that it did not also step
    // inside it.
    EXPECT_TRUE(after->hasFocus());
    EXPECT_EQ(plain->currentIndex(), model.index(0, 0));
}

namespace {

// An open dataset with one row and four string columns whose flags differ on purpose. NOME carries
// the extra pfHidden and VALOR lacks pfInUpdate, so a test can tell whether a call changes single
// bits or overwrites the whole set.
struct FlagFixture {
    data::ClientDataSet ds;
    FlagFixture()
    {
        data::ResultSet rs;
        for (const char* n : {"ID", "EMPRESA", "NOME", "VALOR"})
            rs.columns.push_back(data::ColumnInfo{QLatin1String(n), data::DataType::String, -1, -1, 10});
        rs.rows.push_back({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("a"), QStringLiteral("3")});
        ds.openWith(rs);
        ds.fieldByName(QStringLiteral("NOME")).providerFlags = data::pfInUpdate | data::pfInWhere | data::pfHidden;
        ds.fieldByName(QStringLiteral("VALOR")).providerFlags = data::pfInWhere;
        // Starts every field as required, so that a call which clears the mark can be told from
        // one that leaves it alone.
        for (const auto& f : ds.fields())
            f->required = true;
    }
    data::ProviderFlags flags(const char* n) { return ds.fieldByName(QLatin1String(n)).providerFlags; }
};

} // namespace

TEST(BaseFormFlags, SetFlagKeyMarksTheKeysAndTakesTheRestOutOfTheWhere)
{
    const data::ProviderFlags key = data::pfInUpdate | data::pfInWhere | data::pfInKey;
    FlagFixture f;
    // The listed fields gain pfInKey and the others lose only pfInWhere. NOME goes from update,
    // where and hidden to update and hidden; VALOR had nothing but where and ends at 0. The names
    // are given in a different order from the columns, which makes no difference.
    TCF_Global_Form7::SetFlagKey(f.ds, {QStringLiteral("EMPRESA"), QStringLiteral("ID")});
    EXPECT_EQ(f.flags("ID"), key);
    EXPECT_EQ(f.flags("EMPRESA"), key);
    EXPECT_EQ(f.flags("NOME"), data::pfInUpdate | data::pfHidden);
    EXPECT_EQ(f.flags("VALOR"), 0u);

    FlagFixture g;
    // An empty key list changes nothing: VALOR keeps its pfInWhere. This differs from a list whose
    // names match no field, tried next.
    TCF_Global_Form7::SetFlagKey(g.ds, {});
    EXPECT_EQ(g.flags("VALOR"), data::ProviderFlags(data::pfInWhere));
    EXPECT_EQ(g.flags("ID"), data::pfInUpdate | data::pfInWhere);

    FlagFixture h; // case-sensitive names: "id" marks nothing
    // The list is not empty, so the fields outside it still lose pfInWhere, and here that includes
    // ID. The unmatched name raises no error, unlike in SetFlagField.
    TCF_Global_Form7::SetFlagKey(h.ds, {QStringLiteral("id")});
    EXPECT_EQ(h.flags("ID"), data::ProviderFlags(data::pfInUpdate));
}

TEST(BaseFormFlags, SetFlagFieldReplacesFlagsAndStopsAtAnUnknownName)
{
    FlagFixture f;
    // Starts with bits that are absent from the new value, so any merging of old and new flags
    // would show.
    f.ds.fieldByName(QStringLiteral("ID")).providerFlags = data::pfInKey | data::pfInWhere;
    TCF_Global_Form7::SetFlagField(f.ds, {QStringLiteral("ID"), QStringLiteral("NOME")}, data::pfInUpdate);
    EXPECT_EQ(f.flags("ID"), data::ProviderFlags(data::pfInUpdate));
    EXPECT_EQ(f.flags("NOME"), data::ProviderFlags(data::pfInUpdate));
    // Besides replacing the flags, the call clears required on the fields it names; VALOR, which
    // is not named, keeps it.
    EXPECT_FALSE(f.ds.fieldByName(QStringLiteral("ID")).required);
    EXPECT_TRUE(f.ds.fieldByName(QStringLiteral("VALOR")).required);

    FlagFixture g;
    // Names are handled in list order and nothing is rolled back. ID is already changed when NADA
    // raises the error, and VALOR, which comes after it, is never reached.
    EXPECT_THROW(TCF_Global_Form7::SetFlagField(
                     g.ds, {QStringLiteral("ID"), QStringLiteral("NADA"), QStringLiteral("VALOR")}, data::pfHidden),
                 esc::EDatabaseError);
    EXPECT_EQ(g.flags("ID"), data::ProviderFlags(data::pfHidden));
    EXPECT_EQ(g.flags("VALOR"), data::ProviderFlags(data::pfInWhere));
}

TEST_F(PrintFormTest, ButtonsAndMenu)
{
    ReportForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Relatorio"));
    // Glyphs above the captions make the toolbar strip taller; the window grows by as much.
    EXPECT_GT(form.toolbarExtraHeight(), 0);
    EXPECT_EQ(form.Panel_ToolBar->height(), 37 + form.toolbarExtraHeight());
    EXPECT_EQ(form.size(), QSize(481, 199 + form.toolbarExtraHeight()));
    // One row for each button, so that all three go through the same checks and a difference in
    // style between them would show.
    struct Btn {
        TSpeedButton* b;
        const char* name;
        const char* caption;
        const char* hint;
    };
    for (const Btn& c : {Btn{form.B_Visualiza, "B_Visualiza", "&Visualiza", "Exibir o relatório em vídeo"},
                         Btn{form.B_Imprime, "B_Imprime", "&Imprime", "Imprimir o relatório"},
                         Btn{form.B_Sair, "B_Sair", "&Sair", "Fechar a janela"}}) {
        EXPECT_EQ(c.b->objectName(), QLatin1String(c.name));
        EXPECT_EQ(c.b->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.b->toolTip(), QString::fromUtf8(c.hint));
        EXPECT_TRUE(c.b->autoRaise());
        EXPECT_FALSE(c.b->icon().isNull());
        EXPECT_EQ(c.b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    form.show();
    // The clipped texts are joined into one string and compared with an empty one, so a failure
    // prints the captions that do not fit. The form is shown first because the layout gives the
    // widgets their final sizes only then.
    EXPECT_EQ(esc::test::clippedTexts(&form).join(u'\n').toStdString(), "");
    // Positions are mapped to the form because x() is relative to the parent, and the compared
    // widgets need not share one.
    const auto x = [&](QWidget* w) { return w->mapTo(&form, QPoint(0, 0)).x(); };
    EXPECT_LT(x(form.Template_Separator1), x(form.B_Visualiza));
    EXPECT_LT(x(form.B_Visualiza), x(form.B_Imprime));
    EXPECT_LT(x(form.B_Imprime), x(form.Template_Separator2));
    EXPECT_LT(x(form.Template_Separator2), x(form.B_Sair));

    const QList<QAction*> items = form.Print_PopupMenu->actions();
    // Stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], form.Visualiza1);
    EXPECT_EQ(items[1], form.Imprime1);
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3], form.Sair1);
    EXPECT_EQ(form.Visualiza1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(form.Imprime1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(form.Sair1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
}

TEST_F(PrintFormTest, ButtonsAndMenuCommandsRunTheHandlerWithTheButtonAsSender)
{
    ReportForm form;
    std::vector<QObject*> senders;
    form.run = [&](QObject* s) {
        // The guard is up for the whole run and down again after the last one, as the check below
        // the sender list confirms.
        EXPECT_TRUE(form.botaoClicado());
        senders.push_back(s);
    };
    activate(&form);
    QTest::mouseClick(form.B_Visualiza, Qt::LeftButton);
    QTest::mouseClick(form.B_Imprime, Qt::LeftButton);
    form.Visualiza1->trigger();
    form.Imprime1->trigger();
    QTest::keyClick(&form, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
    // Clicks, menu commands and shortcuts each give a preview and then a print. A menu command
    // passes on its button and not the QAction, so a handler can compare the sender with the
    // buttons however the run was started.
    EXPECT_EQ(senders, (std::vector<QObject*>{form.B_Visualiza, form.B_Imprime, form.B_Visualiza, form.B_Imprime,
                                              form.B_Visualiza, form.B_Imprime}));
    EXPECT_FALSE(form.botaoClicado());

    form.Sair1->trigger();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(PrintFormTest, ASecondRunWhileOneIsInProgressIsDropped)
{
    MessageCapture boxes;
    ReportForm form;
    int runs = 0;
    form.run = [&](QObject*) {
        ++runs;
        QDialog preview(&form);
        // While exec() blocks, this callback gets the dialog as its argument and has to accept it,
        // or the run would never return. Modality stops real mouse input only: click() and
        // trigger() called from code still get through, so the guard alone must drop them.
        OnModal clicker([&](QWidget* w) {
            form.B_Visualiza->click();  // user click: dropped by the guard
            form.Imprime1->trigger();   // menu command: dropped as well
            EXPECT_TRUE(form.botaoClicado());
            static_cast<QDialog*>(w)->accept();
        });
        preview.exec();
        // Without this check a callback that never ran would also leave the count at 1, and the
        // test would prove nothing.
        EXPECT_TRUE(clicker.fired());
    };
    activate(&form);
    // click() returns after the handler has finished, nested dialog included, so the counters can
    // be read on the next line.
    form.B_Visualiza->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(boxes.count(), 0); // silently
    EXPECT_FALSE(form.botaoClicado());
    // A plain handler is enough to show that the guard was released and that the next click runs
    // again.
    form.run = [&](QObject*) { ++runs; };
    form.B_Imprime->click();
    EXPECT_EQ(runs, 2);
}

TEST_F(PrintFormTest, ARunThatRaisesShowsTheErrorAndClearsTheGuard)
{
    MessageCapture boxes;
    ReportForm form;
    int runs = 0;
    form.run = [&](QObject*) {
        ++runs;
        throw esc::EDatabaseError(QStringLiteral("ORA-01017: usuário/senha inválidos"));
    };
    activate(&form);
    form.B_Visualiza->click();
    // Has to stop the test on failure, because the next lines read the first message.
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.messages()[0].kind, esc::app::MessageKind::Error);
    EXPECT_EQ(boxes.messages()[0].text, QStringLiteral("ORA-01017: usuário/senha inválidos"));
    EXPECT_FALSE(form.botaoClicado());
    EXPECT_TRUE(form.isVisible());
    form.run = [&](QObject*) { ++runs; };
    // A second run after the failure proves that the guard came down. The box count stays at 1,
    // since this run raises nothing.
    form.Visualiza1->trigger();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(boxes.count(), 1);
}

TEST_F(PrintFormTest, AValueBeingTypedIsCommittedBeforeTheRunReadsIt)
{
    auto scope = commaLocale();
    ReportForm form;
    auto* lay = new QVBoxLayout(form.clientArea());
    auto* spin = new QSpinBox;
    spin->setRange(0, 1000);
    // With tracking off, the spin box changes value() only when the entry is committed and not at
    // each key. "run 42" can therefore appear only if the click commits the text before the
    // handler reads it.
    spin->setKeyboardTracking(false);
    auto* num = new TNumEdit;
    lay->addWidget(spin);
    lay->addWidget(num);
    QStringList log;
    num->OnExit = [&](QObject*) { log << QStringLiteral("exit %1").arg(double(num->Value())); };
    form.run = [&](QObject*) { log << QStringLiteral("run %1").arg(spin->value()); };
    activate(&form);

    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("42"));
    EXPECT_EQ(spin->value(), 0); // not committed yet
    QTest::mouseClick(form.B_Visualiza, Qt::LeftButton);
    num->setFocus();
    num->selectAll();
    QTest::keyClicks(num, QStringLiteral("7"));
    QTest::mouseClick(form.B_Visualiza, Qt::LeftButton);
    // The first click commits the spin box. On the second, "exit 7" comes before "run 42": the
    // number box is left, and its exit event has run, before the report starts.
    EXPECT_EQ(log, (QStringList{QStringLiteral("run 42"), QStringLiteral("exit 7"), QStringLiteral("run 42")}));
}

TEST_F(PrintFormTest, TheWaitCursorShowsWhileTheRunWorksNotOverItsWindows)
{
    MessageCapture boxes;
    ReportForm form;
    // -1 means that no override cursor is set. It cannot be mistaken for a shape, as the Qt cursor
    // shapes start at 0.
    auto shape = [] { return QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1; };
    std::vector<int> seen;
    form.run = [&](QObject*) {
        seen.push_back(shape()); // working: waiting on the database
        QDialog preview(&form);
        OnModal inside([&](QWidget* w) {
            seen.push_back(shape()); // the run's window is up
            static_cast<QDialog*>(w)->accept();
        });
        preview.exec();
        seen.push_back(shape()); // working again
    };
    activate(&form);
    form.B_Visualiza->click();
    // The three entries are before, inside and after the dialog. The wait cursor has to be lifted
    // for the dialog and set again once it closes.
    EXPECT_EQ(seen, (std::vector<int>{Qt::WaitCursor, -1, Qt::WaitCursor}));
    EXPECT_EQ(shape(), -1);
    // A run that fails puts the cursor back as well, before its error box.
    form.run = [&](QObject*) {
        seen.push_back(shape());
        throw esc::EDatabaseError(QStringLiteral("database is locked"));
    };
    // The sink is called at the moment the error box would appear, so it records the cursor the
    // user would see over the box, and it answers Ok in the user's place.
    esc::app::MessageBoxes::setSink([&](const esc::app::MessageRequest&) {
        seen.push_back(shape());
        return QMessageBox::Ok;
    });
    seen.clear();
    form.B_Imprime->click();
    // The sink refers to local variables of this test, so it is taken out before they go out of
    // scope.
    esc::app::MessageBoxes::setSink({});
    EXPECT_EQ(seen, (std::vector<int>{Qt::WaitCursor, -1}));
    EXPECT_EQ(shape(), -1);
}

TEST_F(PrintFormTest, TheFocusGoesBackToTheControlTheUserLeft)
{
    ReportForm form;
    auto* lay = new QVBoxLayout(form.clientArea());
    auto* first = new QLineEdit;
    auto* second = new QCheckBox(QStringLiteral("b"));
    lay->addWidget(first);
    lay->addWidget(second);
    QWidget* during = &form;
    form.run = [&](QObject*) {
        QDialog preview(&form);
        OnModal closer([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
        preview.exec();
        // Taken inside the run, right after the dialog closes, so it shows where the application's
        // focus is before the form puts it back.
        during = QApplication::focusWidget();
    };
    activate(&form);
    for (QAction* command : {form.Visualiza1, form.Imprime1}) {
        SCOPED_TRACE(command->objectName().toStdString());
        // The second control is used and not the first, so focus that merely fell back to the
        // start of the chain would be noticed.
        second->setFocus(Qt::TabFocusReason);
        command->trigger();
        EXPECT_NE(during, second); // the run's window took it
        // The form's own focus, which it gives to the control when it is active again.
        EXPECT_EQ(form.focusWidget(), second);
        form.activateWindow();
        // A window system may grant activation later, so the test waits up to a second for the
        // focus instead of reading it at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == second; }, 1000));
    }
}
