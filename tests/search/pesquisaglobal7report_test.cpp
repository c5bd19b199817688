/*
 * Exercises the search dialog that returns a list of values, with check marks for several rows or
 * a single current row, and with an optional filter on an active flag. Callers fill
 * parametrosPesquisa and call Open, which searches once at show and resets those parameters
 * however it ends. A null pointer means the user cancelled, while an accepted dialog yields a
 * list, possibly an empty one. The helper run sets the statement and the choice mode, plays the
 * user through a lambda and passes Open's list back.
 */
#include "fixture.h"

#include "platform/app/testing.h"
#include "platform/common/errors.h"
#include "search/C_PesquisaGlobal7Report.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>

using esc::app::testing::MessageCapture;
using esc::app::testing::OnModal;
using Grade = esc::search::ColunasGrade;

namespace {

// The constant 0 supplies the SEL column that multiple choice needs for its marks. The condition
// leaves three rows, all with names, so the "Contendo" search with an empty word at show keeps
// every one of them.
const QString kMulti = QStringLiteral("SELECT 0 AS SEL, ID, NOME FROM PESSOA WHERE ID <= 3");

class MultipleChoice : public searchtest::SearchDb {
protected:
    void SetUp() override
    {
        // The connection handed to the dialog below is opened by the base SetUp.
        SearchDb::SetUp();
        dlg = std::make_unique<TF_PesquisaGlobal7Report>();
        dlg->setConnection(conn_.get());
    }
    void TearDown() override
    {
        dlg.reset();
        SearchDb::TearDown();
    }

    // These are the values that parametrosPesquisa holds after Open, whether it was confirmed,
    // cancelled or refused. A caller therefore has to fill in the parameters before every call and
    // cannot rely on what it set for the last one.
    void expectDefaults()
    {
        const TParametrosPesquisa& p = dlg->parametrosPesquisa;
        EXPECT_TRUE(p.Sql.isEmpty());
        EXPECT_EQ(p.ResultField.toInt(), 1);
        EXPECT_EQ(p.DefaultField.toInt(), 2);
        EXPECT_EQ(p.DefaultOperator.toInt(), 3);
        EXPECT_TRUE(p.nomeCampoAtivo.isEmpty());
        EXPECT_EQ(p.Style, pgWordSearch);
        EXPECT_FALSE(p.utilizaMultiplasSelecao);
    }

    // Fills the parameters, opens the dialog and runs `drive` on it once it is shown.
    std::unique_ptr<QStringList> run(const QString& sql, bool multiple,
                                     const std::function<void(TF_PesquisaGlobal7Report&)>& drive)
    {
        // These two are set on every run because Open resets them. Other parameters, such as
        // DefaultField or nomeCampoAtivo, are set by the test just before it calls run.
        dlg->parametrosPesquisa.Sql = sql;
        dlg->parametrosPesquisa.utilizaMultiplasSelecao = multiple;
        OnModal m([&](QWidget* w) {
            auto* d = qobject_cast<TF_PesquisaGlobal7Report*>(w);
            ASSERT_EQ(d, dlg.get());
            QApplication::setActiveWindow(d);
            drive(*d);
            if (d->isVisible())
                d->B_CancelaClick();
        });
        return dlg->Open();
    }

    static QList<int> ids(TF_PesquisaGlobal7Report& d)
    {
        QList<int> out;
        const int c = d.cdsMain->fieldByName(QStringLiteral("ID")).index();
        for (int r = 0; r < d.cdsMain->recordCount(); ++r)
            out << d.cdsMain->value(r, c).toInt();
        return out;
    }
    static void check(TF_PesquisaGlobal7Report& d, int row, bool on)
    {
        // Writes the mark through the model under the check-state role, so no mouse position is
        // involved. Rows count from 0 in dataset order.
        d.cxGrid1DBTableView1->setData(d.cxGrid1DBTableView1->index(row, Grade::kColunaCheck),
                                       on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    // Enter in the grid: OK.
    static void confirm(TF_PesquisaGlobal7Report& d)
    {
        d.cxGrid1->setFocus();
        QTest::keyClick(d.cxGrid1, Qt::Key_Return);
    }
    static QList<bool> marks(TF_PesquisaGlobal7Report& d)
    {
        QList<bool> out;
        for (int r = 0; r < d.cxGrid1DBTableView1->rowCount(); ++r)
            out << (d.cxGrid1DBTableView1->index(r, Grade::kColunaCheck).data(Qt::CheckStateRole).toInt() == Qt::Checked);
        return out;
    }

    std::unique_ptr<TF_PesquisaGlobal7Report> dlg;
};

TEST_F(MultipleChoice, MarkedRowsInDatasetOrder)
{
    auto list = run(kMulti, true, [](TF_PesquisaGlobal7Report& d) {
        EXPECT_FALSE(d.pnlMultiplasSelecao->isHidden());
        EXPECT_FALSE(d.cxGrid1->isColumnHidden(Grade::kColunaCheck));
        EXPECT_TRUE(d.pnlAtivo->isHidden());
        EXPECT_EQ(d.ComboBox1->count(), 2); // SEL is not searchable
        EXPECT_EQ(d.ComboBox1->currentText(), QStringLiteral("NOME"));
        EXPECT_EQ(d.ComboBox2->currentText(), QStringLiteral("Contendo"));
        EXPECT_EQ(ids(d), (QList<int>{1, 2, 3}));
        // Row 2 is marked before row 0, yet the result is "1", "3": the list follows the dataset
        // and not the order of marking.
        check(d, 2, true);
        check(d, 0, true);
        confirm(d);
    });
    // A null pointer would mean cancelled, so the test stops here before looking into the list.
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (QStringList{"1", "3"}));
    expectDefaults();
    EXPECT_FALSE(dlg->cdsMain->active());
}

TEST_F(MultipleChoice, MarkAllNoneAndInverseKeepTheCurrentRow)
{
    run(kMulti, true, [](TF_PesquisaGlobal7Report& d) {
        d.cxGrid1->setCurrentIndex(d.cxGrid1DBTableView1->index(1, 1));
        check(d, 0, true);
        // The current row is set again after marking row 0, so that the later checks for record 1
        // start from a known place whatever the marking did to it.
        d.cxGrid1->setCurrentIndex(d.cxGrid1DBTableView1->index(1, 1));
        // Inverting turns {true, false, false} into {false, true, true}, and a second inversion
        // gives the first state back. Walking through the rows to do this must not leave the
        // dataset on another record.
        d.b_InverterSelecao->click();
        EXPECT_EQ(marks(d), (QList<bool>{false, true, true}));
        d.b_InverterSelecao->click();
        EXPECT_EQ(marks(d), (QList<bool>{true, false, false}));
        EXPECT_EQ(d.cdsMain->recNo(), 1);
        EXPECT_EQ(d.cxGrid1->currentIndex().row(), 1);
        d.b_SelecionarTodos->click();
        EXPECT_EQ(marks(d), (QList<bool>{true, true, true}));
        d.b_DesmarcarTodos->click();
        EXPECT_EQ(marks(d), (QList<bool>{false, false, false}));
        EXPECT_EQ(d.cdsMain->recNo(), 1);
    });
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(countRows(), 5); // marks live in memory only
}

TEST_F(MultipleChoice, DoubleClickMarksAndConfirms)
{
    auto list = run(kMulti, true, [](TF_PesquisaGlobal7Report& d) {
        check(d, 0, true);
        // The double click adds row 1 to the row 0 already marked instead of replacing it, and
        // then confirms, which gives IDs 1 and 2.
        const QRect cell = d.cxGrid1->visualRect(d.cxGrid1DBTableView1->index(1, 2));
        QTest::mouseClick(d.cxGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(d.cxGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    });
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (QStringList{"1", "2"}));
}

TEST_F(MultipleChoice, OneRowEmptyListAndSingleChoice)
{
    // The only row is returned although it is not marked; an automatic choice at show.
    auto one = run(QStringLiteral("SELECT 0 AS SEL, ID, NOME FROM PESSOA WHERE ID = 2"), true,
                   [](TF_PesquisaGlobal7Report& d) { confirm(d); });
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, QStringList{"2"});

    // With multiple choice, confirming an empty list gives a list without entries, which differs
    // from the null pointer of a cancelled dialog.
    auto none = run(QStringLiteral("SELECT 0 AS SEL, ID FROM PESSOA WHERE ID > 99"), true,
                    [](TF_PesquisaGlobal7Report& d) { confirm(d); });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());

    auto single = run(QStringLiteral("SELECT ID, NOME FROM PESSOA WHERE ID > 99"), false,
                      [](TF_PesquisaGlobal7Report& d) {
                          EXPECT_TRUE(d.cxGrid1->isColumnHidden(Grade::kColunaCheck));
                          EXPECT_TRUE(d.pnlMultiplasSelecao->isHidden());
                          confirm(d);
                      });
    ASSERT_TRUE(single);
    // Single choice over no rows still gives one entry, a null string, where multiple choice gives
    // none. Callers that test for an empty list have to know the difference.
    EXPECT_EQ(*single, QStringList{QString()});

    // Single choice: the current row's column ResultField (0-based).
    dlg->ResultField = 1;
    // The grid and the result count differently: ID is the grid's column 1, but field 0 of the
    // result. ResultField 1 is therefore NOME, and grid row 2 makes it 'Bruno Ana'.
    auto chosen = run(QStringLiteral("SELECT ID, NOME FROM PESSOA WHERE ID <= 3"), false, [](TF_PesquisaGlobal7Report& d) {
        EXPECT_EQ(d.cxGrid1DBTableView1->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ID"));
        d.cxGrid1->setCurrentIndex(d.cxGrid1DBTableView1->index(2, 1));
        confirm(d);
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, QStringList{"Bruno Ana"});
    EXPECT_EQ(dlg->ResultField, 1); // not reset
}

TEST_F(MultipleChoice, CancelReturnsNoListAndResetsTheParameters)
{
    // A value other than the default is set first, so that the reset can be seen. Escape and
    // closing the window must both return a null pointer and restore the parameters.
    dlg->parametrosPesquisa.DefaultField = 3;
    EXPECT_FALSE(run(kMulti, true, [](TF_PesquisaGlobal7Report& d) { QTest::keyClick(d.Word_Search, Qt::Key_Escape); }));
    expectDefaults();
    dlg->parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ATIVO");
    EXPECT_FALSE(run(kMulti, true, [](TF_PesquisaGlobal7Report& d) { d.close(); }));
    expectDefaults();
}

TEST_F(MultipleChoice, ActiveFilter)
{
    MessageCapture messages;
    QList<int> first, both, inactive, afterMessage;
    QList<QColor> colours;
    // The check boxes are taken through all four states: active alone, both, inactive alone and
    // neither. Each change searches at once, so the rows are read right after it. Rows 1, 3 and 5
    // are active, but 5 has a null name and drops out of the name search, which leaves {1, 3}.
    run(QStringLiteral("SELECT ID, NOME, ATIVO FROM PESSOA"), false, [&](TF_PesquisaGlobal7Report& d) {
        EXPECT_FALSE(d.pnlAtivo->isHidden());
        EXPECT_EQ(d.parametrosPesquisa.nomeCampoAtivo, QStringLiteral("ATIVO"));
        EXPECT_EQ(d.ComboBox1->count(), 2); // the flag is not searchable
        // The flag is the third result field and the grid's column 3; it is used for filtering and
        // colouring but is not shown.
        EXPECT_TRUE(d.cxGrid1->isColumnHidden(3));
        EXPECT_TRUE(d.cxGrid1->isColumnHidden(Grade::kColunaAtivo));
        first = ids(d);
        d.chkInativos->setChecked(true);
        both = ids(d);
        // The text colour follows the flag: with both states listed, rows 1 and 3 are black and
        // the inactive rows 2 and 4 are red.
        for (int r = 0; r < d.cdsMain->recordCount(); ++r)
            colours << d.cxGrid1DBTableView1->index(r, 1).data(Qt::ForegroundRole).value<QColor>();
        EXPECT_EQ(d.cxGrid1DBTableView1CustomDrawCell(1, true).fundo, QColor(10, 36, 106));
        d.chkAtivos->setChecked(false);
        inactive = ids(d);
        d.chkInativos->setChecked(false);
        afterMessage = ids(d);
        EXPECT_TRUE(d.isVisible()); // filter searches never choose automatically
    });
    // "Contendo" with the empty word: rows with a name; the flag decides the rest.
    EXPECT_EQ(first, (QList<int>{1, 3}));
    EXPECT_EQ(both, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(colours, (QList<QColor>{Qt::black, Qt::red, Qt::black, Qt::red}));
    EXPECT_EQ(inactive, (QList<int>{2, 4}));
    EXPECT_EQ(afterMessage, inactive); // the list keeps its rows
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.messages()[0].kind, esc::app::MessageKind::Information);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
}

TEST_F(MultipleChoice, ActiveFilterOnlyForAResultColumnNamedAtivo)
{
    // The word elsewhere in the text (a literal, part of another column's name) offers no filter;
    // a result column whose upper-case name is ATIVO does.
    struct Case {
        const char* sql;
        bool multiple;
        bool filter;
        QList<int> rows; // at show: "Contendo" with the empty word, only active rows when filtered
    };
    // The filter depends on the name of a result column, not on the word appearing in the
    // statement. In the second row the alias ATIVO_X hides the flag, while in the third the
    // lower-case alias ativo still counts.
    const Case cases[] = {
        {"SELECT ID, NOME FROM PESSOA WHERE NOME <> 'INATIVO' AND ID <= 3", false, false, {1, 2, 3}},
        {"SELECT ID, NOME, ATIVO AS ATIVO_X FROM PESSOA WHERE ID <= 3", false, false, {1, 2, 3}},
        {"SELECT ID, NOME, ATIVO AS ativo FROM PESSOA WHERE ID <= 3", false, true, {1, 3}},
        {"SELECT 0 AS SEL, ID, NOME, ATIVO FROM PESSOA", true, true, {1, 3}},
        // Nothing left to search once SEL and the flag are out of the list: every active row.
        {"SELECT 0 AS SEL, ATIVO FROM PESSOA", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        bool filterShown = false;
        QList<int> rows;
        // Starts at -1 so that a lambda that did not run cannot be mistaken for one that saw an
        // empty dataset.
        int count = -1;
        QString text;
        run(QString::fromUtf8(c.sql), c.multiple, [&](TF_PesquisaGlobal7Report& d) {
            filterShown = !d.pnlAtivo->isHidden();
            // The last statement has no ID column, and ids needs one.
            if (d.cdsMain->findField(QStringLiteral("ID")))
                rows = ids(d);
            count = d.cdsMain->recordCount();
            text = d.query.sqlText();
        });
        EXPECT_EQ(filterShown, c.filter);
        // An empty list of rows marks the case without an ID column, where the count is compared
        // instead. With no name condition the null name does no harm, so row 5 is counted as well.
        if (c.rows.isEmpty()) {
            EXPECT_EQ(count, 3); // ATIVO = 1 on rows 1, 3 and 5
        } else {
            EXPECT_EQ(rows, c.rows);
        }
        EXPECT_EQ(text.contains(QStringLiteral("AND ATIVO = 1")), c.filter) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("\"\""))) << text.toStdString();
        expectDefaults();
    }
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
}

TEST_F(MultipleChoice, ActiveFilterOnAFlagColumnNamedByTheCaller)
{
    struct Case {
        const char* sql;
        const char* flag;
        bool multiple;
        QList<int> active, both;
    };
    // The caller's flag name is compared without regard to case: SITUACAO finds the alias
    // Situacao, and situacao finds SITUACAO. Row 5 is missing from the expected lists because of
    // its null name, not because of its flag.
    const Case cases[] = {
        {"SELECT 0 AS SEL, ID, NOME, ATIVO AS SITUACAO FROM PESSOA", "SITUACAO", true, {1, 3}, {1, 2, 3, 4}},
        {"SELECT ID, NOME, ATIVO AS FL_ATIVO FROM PESSOA", "FL_ATIVO", false, {1, 3}, {1, 2, 3, 4}},
        {"SELECT ID, NOME, ATIVO AS Situacao FROM PESSOA", "SITUACAO", false, {1, 3}, {1, 2, 3, 4}},
        {"SELECT 0 AS SEL, ID, NOME, ATIVO AS SITUACAO FROM PESSOA", "situacao", true, {1, 3}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " / " + c.flag);
        QList<int> active, both;
        QString text;
        bool filterShown = false;
        // Set inside the loop, since the previous Open has cleared it again.
        dlg->parametrosPesquisa.nomeCampoAtivo = QString::fromUtf8(c.flag);
        run(QString::fromUtf8(c.sql), c.multiple, [&](TF_PesquisaGlobal7Report& d) {
            filterShown = !d.pnlAtivo->isHidden();
            active = ids(d);
            text = d.query.sqlText();
            // Ticking the box starts a new search by itself, so the widened list can be read on
            // the next line.
            d.chkInativos->setChecked(true);
            both = ids(d);
        });
        EXPECT_TRUE(filterShown);
        EXPECT_EQ(active, c.active) << text.toStdString();
        EXPECT_EQ(both, c.both);
        expectDefaults();
    }
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
}

TEST_F(MultipleChoice, TabLeavesTheGridAndReachesTheSelectionButtons)
{
    // The word is emptied before the dialog opens, so that the first check sees the button as it
    // is for an empty box.
    dlg->Word_Search->clear();
    auto list = run(kMulti, true, [](TF_PesquisaGlobal7Report& d) {
        EXPECT_FALSE(d.B_Localiza->isEnabled()); // the word box is empty
        QTest::keyClicks(d.Word_Search, QStringLiteral("an"));
        EXPECT_TRUE(d.B_Localiza->isEnabled());
        d.Word_Search->clear();
        EXPECT_FALSE(d.B_Localiza->isEnabled());

        d.cxGrid1->setFocus();
        struct Step {
            QWidget* focus;       // where Tab goes
            QList<bool> afterSpace; // the marks after Space on it
        };
        // Each expected state follows from the step before: all marked, then none, then the
        // inverse of none, which is all again. Those final marks are what the confirmation
        // returns.
        const Step steps[] = {{d.b_SelecionarTodos, {true, true, true}},
                              {d.b_DesmarcarTodos, {false, false, false}},
                              {d.b_InverterSelecao, {true, true, true}}};
        for (const Step& s : steps) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // The assertion leaves just the lambda when it fails; run then finds the dialog still
            // visible and cancels it, so the test does not hang.
            ASSERT_EQ(QApplication::focusWidget(), s.focus) << s.focus->objectName().toStdString();
            QTest::keyClick(s.focus, Qt::Key_Space);
            EXPECT_EQ(marks(d), s.afterSpace) << s.focus->objectName().toStdString();
        }
        // Three steps back from the third button pass the second and the first and end in the
        // grid; one more goes to the search panel above it.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), d.cxGrid1);
        QTest::keyClick(d.cxGrid1, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(d.Panel1->isAncestorOf(QApplication::focusWidget()));
        // Picking another mode in the list does not search, so the marks survive and confirm still
        // returns all three IDs.
        searchtest::keysStayInTheOpenList(&d, d.ComboBox2);
        confirm(d);
    });
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
}

TEST_F(MultipleChoice, MessagesAndMenusInPortuguese)
{
    try {
        // kColunas is one past the last valid column index. The message quotes the refused index,
        // which shows that the valid ones run from 0 to 10.
        dlg->cxGrid1DBTableView1->bind(Grade::kColunas, QStringLiteral("X"));
        ADD_FAILURE() << "no error beyond the last column";
    } catch (const esc::EConvertError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Índice da lista fora dos limites (11)"));
    }
    EXPECT_EQ(dlg->OK1->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Enter"));
    EXPECT_EQ(dlg->Cancela1->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Esc"));
    MessageCapture boxes;
    run(QStringLiteral("SELECT ID, NOME, ATIVO FROM PESSOA"), false, [](TF_PesquisaGlobal7Report& d) {
        EXPECT_EQ(searchtest::keyboardMenu(d.cxGrid1), d.PopupMenu1);
        // With both situations off the dialog puts up its message, which the capture declared
        // before the run records.
        d.chkAtivos->setChecked(false); // "Inativos" is not ticked either: the information box
    });
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.messages()[0].title, QStringLiteral("Pesquisa"));
}

TEST_F(MultipleChoice, DefaultFieldBeyondTheListSearchesTheNearestColumn)
{
    // The list holds ID and NOME, so 7 lies beyond it and the last entry is taken. The lambda does
    // no searching itself: the WHERE text comes from the search the dialog makes at show.
    dlg->parametrosPesquisa.DefaultField = 7;
    QString chosen;
    QString text;
    run(kMulti, true, [&](TF_PesquisaGlobal7Report& d) {
        chosen = d.ComboBox1->currentText();
        text = d.query.sqlText();
    });
    EXPECT_EQ(chosen, QStringLiteral("NOME"));
    EXPECT_TRUE(text.contains(QStringLiteral("WHERE Upper(\"NOME\") LIKE :PESQUISA_VALOR"))) << text.toStdString();
}

TEST_F(MultipleChoice, RefusedParametersAreReset)
{
    struct Case { const char* sql; bool multiple; const char* flag; };
    // In single choice the first field sits in grid column 1, so field K would need column 11, one
    // more than there is. With multiple choice SEL is a further field but takes the place of the
    // check column, so the limit is eleven fields with it and ten without.
    const Case cases[] = {
        // eleven data columns without multiple choice, twelve with it
        {"SELECT 1 A,2 B,3 C,4 D,5 E,6 F,7 G,8 H,9 I,10 J,11 K FROM DUAL", false, ""},
        {"SELECT 0 SEL,1 A,2 B,3 C,4 D,5 E,6 F,7 G,8 H,9 I,10 J,11 K FROM DUAL", true, ""},
        // an active-flag name that is not a plain identifier
        {"SELECT ID, ATIVO FROM PESSOA", false, "ATIVO = 1 OR 1"},
        {"SELECT ID FROM PESSOA", false, "\"ATIVO\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        dlg->parametrosPesquisa.Sql = QString::fromUtf8(c.sql);
        dlg->parametrosPesquisa.utilizaMultiplasSelecao = c.multiple;
        dlg->parametrosPesquisa.nomeCampoAtivo = QString::fromUtf8(c.flag);
        // Open is expected to refuse before anything is shown, and fired confirms that. Should the
        // dialog appear after all, closing it keeps the test from waiting for a user.
        OnModal m([](QWidget* w) { w->close(); });
        EXPECT_THROW(dlg->Open(), esc::Exception);
        EXPECT_FALSE(m.fired());
        // The reset has to happen on the error path too; otherwise a rejected flag name would
        // still be there at the next call.
        expectDefaults();
        EXPECT_FALSE(dlg->cdsMain->active());
    }
    // Ten and eleven fit.
    auto ten = run(QStringLiteral("SELECT 1 A,2 B,3 C,4 D,5 E,6 F,7 G,8 H,9 I,10 J FROM DUAL"), false,
                   [](TF_PesquisaGlobal7Report& d) { confirm(d); });
    ASSERT_TRUE(ten);
    // No ResultField was set on this dialog, so the first field is returned, which is A with the
    // value 1.
    EXPECT_EQ(*ten, QStringList{"1"});
}

TEST_F(MultipleChoice, QuoteInTheWordMatchesNothingAndChangesNothing)
{
    QList<int> found;
    run(kMulti, true, [&](TF_PesquisaGlobal7Report& d) {
        // The quote is part of the value being looked for, and no name contains that text, so the
        // result is empty. If it were pasted into the statement, the OR would make rows match.
        d.Word_Search->setText(QStringLiteral("x' OR '1'='1"));
        QTest::keyClick(d.Word_Search, Qt::Key_Return);
        found = ids(d);
        EXPECT_FALSE(d.query.sqlText().contains(QStringLiteral("OR '1'")));
    });
    EXPECT_TRUE(found.isEmpty());
    // Counted over a second connection, so the figure shows what is stored in the database and not
    // what the dialog holds in memory.
    EXPECT_EQ(countRows(), 5);
}

} // namespace
