/*
 * Runs the search dialog against the small PESSOA table and checks what it returns, which rows it
 * lists and what SQL text it builds. The helper run opens the dialog and hands it to a lambda that
 * plays the user while Open is still waiting; the test then compares what the lambda recorded with
 * Open's result. A search that finds exactly one row chooses it and closes the dialog, while none
 * or several keep it open. Errors raised by user actions land in errors_, whereas those raised by
 * Open itself reach the caller.
 */
#include "fixture.h"

#include "platform/app/testing.h"
#include "platform/common/errors.h"
#include "search/C_PesquisaGlobal7.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>

using esc::app::testing::OnModal;

namespace {

// Result and default fields are counted from 1 in this order, so 1 is ID and 2 is NOME. Among the
// operators, 1 is "Iniciado", 3 is "Contendo" and 4 is "=".
const QString kSql = QStringLiteral("SELECT ID, NOME, CIDADE, VALOR FROM PESSOA");

class SearchDialog : public searchtest::SearchDb {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, because it opens the conn_ that the dialog is given
        // below.
        SearchDb::SetUp();
        dlg = std::make_unique<TF_PesquisaGlobal7>();
        dlg->setConnection(conn_.get());
    }
    void TearDown() override
    {
        // The dialog is destroyed while its connection still exists and errors_ still collects;
        // the base TearDown then puts the previous error handler back.
        dlg.reset();
        SearchDb::TearDown();
    }

    // Opens the dialog and runs `drive` on it once it is shown; returns Open's result.
    QVariant run(const QString& sql, int resultField, int defaultField, int defaultOperator, pgStyle style,
                 const QString& order, const std::function<void(TF_PesquisaGlobal7&)>& drive, bool* shown = nullptr)
    {
        // The hook is set up before Open is called, because Open returns its result after the
        // dialog has closed. A single match may already have closed the dialog during drive, hence
        // the isVisible test before cancelling.
        OnModal m([&](QWidget* w) {
            auto* d = qobject_cast<TF_PesquisaGlobal7*>(w);
            ASSERT_EQ(d, dlg.get());
            QApplication::setActiveWindow(d);
            if (shown)
                *shown = true;
            drive(*d);
            if (d->isVisible()) // leave no dialog running behind a failed check
                d->B_CancelaClick();
        });
        return dlg->Open(sql, resultField, defaultField, defaultOperator, style, order);
    }

    static QList<int> ids(TF_PesquisaGlobal7& d)
    {
        QList<int> out;
        // The column is looked up by name because its position varies: 0 in kSql, but 1 in a
        // statement that begins with ROWID.
        const int c = d.cdsMain->fieldByName(QStringLiteral("ID")).index();
        for (int r = 0; r < d.cdsMain->recordCount(); ++r)
            out << d.cdsMain->value(r, c).toInt();
        return out;
    }

    static void search(TF_PesquisaGlobal7& d, const QString& column, const QString& mode, const QString& word,
                       QRadioButton* caseChoice)
    {
        d.ComboBox1->setCurrentText(column);
        d.ComboBox2->setCurrentText(mode);
        d.Word_Search->setText(word);
        caseChoice->setChecked(true);
        // The click handler is called directly, and a search that leaves several rows ends in an
        // abort. Running it inside guarded keeps that abort from unwinding through the lambda and
        // skipping the checks after it.
        esc::app::guarded([&] { d.B_LocalizaClick(); });
    }

    std::unique_ptr<TF_PesquisaGlobal7> dlg;
};

TEST_F(SearchDialog, EnterInWordBoxChoosesTheOnlyMatch)
{
    // Word and column are both upper-cased by default, so "bruno" matches the start of 'BRUNO
    // ANA'. As this is the one match, Enter searches, chooses and closes in a single step, and
    // result field 2 yields the name.
    const QVariant v = run(kSql, 2, 2, 1, pgWordSearch, {}, [](TF_PesquisaGlobal7& d) {
        EXPECT_EQ(d.Word_Search, QApplication::focusWidget());
        d.Word_Search->setText(QStringLiteral("bruno"));
        EXPECT_TRUE(d.B_Localiza->isEnabled());
        QTest::keyClick(d.Word_Search, Qt::Key_Return);
    });
    EXPECT_EQ(v.toString(), QStringLiteral("Bruno Ana"));
    // The dataset is closed by the time Open returns, which is why the tests read rows and counts
    // inside the lambda.
    EXPECT_FALSE(dlg->cdsMain->active());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SearchDialog, TwoMatchesKeepTheDialogOnTheFirstRow)
{
    bool stillOpen = false;
    const QVariant v = run(kSql, 1, 2, 1, pgWordSearch, QStringLiteral("ID"), [&](TF_PesquisaGlobal7& d) {
        // With operator 1 the word must start the name: 'Ana Souza' and 'ANTONIO' qualify, 'Bruno
        // Ana' does not. Two matches are no automatic choice, so the dialog stays open.
        d.Word_Search->setText(QStringLiteral("an"));
        QTest::keyClick(d.Word_Search, Qt::Key_Return);
        stillOpen = d.isVisible();
        EXPECT_EQ(ids(d), (QList<int>{1, 2}));
        EXPECT_EQ(d.cdsMain->recNo(), 0);
        EXPECT_EQ(QApplication::focusWidget(), d.Word_Search); // the abort skipped the focus change
        // The grid's current row is the dataset's: choose the second and confirm with Enter.
        d.DBGrid1->setFocus();
        // Row 1, counted from 0, is the second match. Moving the grid's current index moves the
        // dataset's record with it, so Enter returns ID 2.
        d.DBGrid1->setCurrentIndex(d.DataSource1->index(1, 1));
        QTest::keyClick(d.DBGrid1, Qt::Key_Return);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(v.toInt(), 2);
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
}

TEST_F(SearchDialog, KeysInAnOpenListActOnTheListAloneAndEnterConfirmsOnAClosedOne)
{
    const QVariant v = run(kSql, 1, 2, 3, pgWordSearch, QStringLiteral("ID"), [](TF_PesquisaGlobal7& d) {
        // The helper leaves each list one entry further on: the column goes from NOME to CIDADE
        // and the mode from "Contendo" to "=". No search is made on the way, so the current row is
        // still the first by ID and the final Enter returns 1.
        searchtest::keysStayInTheOpenList(&d, d.ComboBox1);
        searchtest::keysStayInTheOpenList(&d, d.ComboBox2);
        EXPECT_EQ(d.ComboBox2->currentText(), QStringLiteral("="));
        // The list closed, Enter confirms the current row (the form's menu key).
        QTest::keyClick(d.ComboBox2, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(v.toInt(), 1);
}

TEST_F(SearchDialog, MenusNameTheKeysAsTheKeyboardDoesAndOpenFromTheKeyboard)
{
    run(kSql, 1, 2, 3, pgWordSearch, {}, [](TF_PesquisaGlobal7& d) {
        struct Case {
            QAction* action;
            const char* shown;
        };
        for (const Case& c : {Case{d.OK1, "Enter"}, Case{d.Cancela1, "Esc"}, Case{d.Pesquisar1, "F3"},
                              Case{d.Localizar1, "Enter"}})
            EXPECT_EQ(c.action->shortcut().toString(QKeySequence::NativeText), QString::fromUtf8(c.shown))
                << c.action->objectName().toStdString();
        // Shift+F10 and the Menu key: the word box's own menu there, the form's in the grid.
        EXPECT_EQ(searchtest::keyboardMenu(d.Word_Search), d.PopupMenu2);
        // keyboardMenu returns the menu that popped up, already closed again, so these checks
        // compare it by identity with the form's own menus.
        EXPECT_EQ(searchtest::keyboardMenu(d.DBGrid1), d.PopupMenu1);
        EXPECT_EQ(searchtest::keyboardMenu(d.DBGrid1, QKeyCombination(Qt::Key_Menu)), d.PopupMenu1);
        EXPECT_EQ(searchtest::keyboardMenu(d.ComboBox1), d.PopupMenu1);
        EXPECT_TRUE(d.isVisible());
    });
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
}

TEST_F(SearchDialog, LocalizarFollowsTheWord)
{
    // The word is emptied before opening, so the button's state at show reflects an empty box. One
    // typed letter must enable it and deleting that letter must disable it again.
    dlg->Word_Search->clear();
    run(kSql, 1, 2, 3, pgWordSearch, {}, [](TF_PesquisaGlobal7& d) {
        EXPECT_FALSE(d.B_Localiza->isEnabled());
        QTest::keyClicks(d.Word_Search, QStringLiteral("a"));
        EXPECT_TRUE(d.B_Localiza->isEnabled());
        QTest::keyClick(d.Word_Search, Qt::Key_Backspace);
        EXPECT_FALSE(d.B_Localiza->isEnabled());
    });
}

TEST_F(SearchDialog, ModesOperatorsAndCaseChoices)
{
    struct Case {
        const char* column;
        const char* mode;
        const char* word;
        int caseChoice; // 0 upper, 1 lower, 2 identical
        QList<int> expected;
    };
    // Row 5 has a null name, so no NOME condition matches it, while VALOR > 30 does. Accents tell
    // the two conversions apart: choice 0 turns the column's 'ação Lima' into 'AÇÃO LIMA', but the
    // typed "ação" into "AçãO", so the capitals must be typed to find row 4. Under "<" and ">="
    // the comparison goes by character code: 'ANTONIO' sorts before "B", whereas 'ação Lima' sorts
    // after it because its lower-case a follows the capitals.
    const Case cases[] = {
        {"NOME", "Iniciado", "an", 0, {1, 2}},
        {"NOME", "Finalizado", " ana ", 0, {3}},
        {"NOME", "Contendo", "ana", 0, {1, 3}},
        {"NOME", "Contendo", "", 0, {1, 2, 3, 4}},        // every non-null value
        {"NOME", "Iniciado", "_n", 0, {1, 2}},            // typed wildcards keep their meaning
        {"NOME", "=", "", 0, {}},                          // empty word: NULL, matches nothing
        {"NOME", "=", "ANTONIO", 2, {2}},
        {"NOME", "=", "antonio", 2, {}},
        {"NOME", "=", "ANTONIO", 1, {2}},                  // Lower on both sides
        {"NOME", "<", "B", 2, {1, 2}},
        {"NOME", ">=", "B", 2, {3, 4}},
        {"NOME", "<>", "ANTONIO", 2, {1, 3, 4}},
        {"VALOR", "<=", "20", 2, {1, 2}},
        {"VALOR", ">", "30", 2, {4, 5}},
        {"NOME", "Iniciado", "ação", 0, {}},               // accented lower-case letter stays lower
        {"NOME", "Iniciado", "AÇÃO", 0, {4}},
        {"NOME", "Iniciado", "AÇÃO", 1, {}},               // A and O lowered, the accented ones not
        {"NOME", "Iniciado", "ação", 2, {4}},
        {"NOME", "Contendo", "x' OR '1'='1", 0, {}},
        {"NOME", "=", "x' OR '1'='1", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " '" + c.word + "' case " + std::to_string(c.caseChoice));
        QList<int> found;
        QStringList text;
        // The dialog opens afresh for each case, so no earlier search carries over. Rows and SQL
        // are copied inside the lambda, which still works when a single match has closed the
        // dialog, since Open has not yet returned.
        run(kSql, 1, 2, 1, pgWordSearch, QStringLiteral("ID"), [&](TF_PesquisaGlobal7& d) {
            QRadioButton* r[] = {d.RadioMaiuscula, d.RadioMinuscula, d.RadioIdentico};
            search(d, QString::fromUtf8(c.column), QString::fromUtf8(c.mode), QString::fromUtf8(c.word), r[c.caseChoice]);
            found = ids(d);
            text = d.query.sql();
        });
        EXPECT_EQ(found, c.expected);
        // The typed word must not show up in the statement: it travels as the value of the
        // parameter PESQUISA_VALOR, so quotes in it are plain characters to compare.
        EXPECT_FALSE(text.join(QLatin1Char(' ')).contains(QStringLiteral("OR '1'"))) << text.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(countRows(), 5);
}

TEST_F(SearchDialog, TitleClickKeepsTheSearchAndOrdersTheMatches)
{
    QList<int> before, after;
    QStringList text;
    // The order arrives with blanks around the name and still has to work. By VALOR the three
    // names containing an N come out as 10, 20, 30, that is IDs 1, 2, 3.
    run(kSql, 1, 2, 3, pgWordSearch, QStringLiteral(" VALOR "), [&](TF_PesquisaGlobal7& d) {
        search(d, QStringLiteral("NOME"), QStringLiteral("Contendo"), QStringLiteral("n"), d.RadioMaiuscula);
        before = ids(d);
        QHeaderView* h = d.DBGrid1->horizontalHeader();
        // Section 1 is NOME; the click lands 4 px inside its left edge at half the header's
        // height.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 4, h->height() / 2));
        after = ids(d);
        text = d.query.sql();
    });
    EXPECT_EQ(before, (QList<int>{1, 2, 3}));
    EXPECT_EQ(after, (QList<int>{2, 1, 3})); // 'ANTONIO' < 'Ana Souza' < 'Bruno Ana'
    EXPECT_TRUE(text.contains(QStringLiteral("WHERE Upper(\"NOME\") LIKE :PESQUISA_VALOR")));
    // The clicked column replaces the earlier order: one ORDER BY marker remains, its clause is
    // the last line, and the WHERE text of the search is still there.
    EXPECT_EQ(text.last(), QStringLiteral("ORDER BY \"NOME\""));
    EXPECT_EQ(text.count(QStringLiteral("/* Clausula ORDER BY */")), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SearchDialog, QuotedColumnNamesReachTheTextSafely)
{
    QList<int> found;
    // A name that would end the statement's parenthesis and comment out the rest if unquoted.
    run(QStringLiteral("SELECT ID, NOME AS \"N) --\" FROM PESSOA"), 1, 2, 3, pgWordSearch, QStringLiteral("N) --"),
        [&](TF_PesquisaGlobal7& d) {
            EXPECT_EQ(d.ComboBox1->currentText(), QStringLiteral("N) --"));
            // Title 1 is the oddly named column, so its name goes into the ORDER BY here and into
            // the WHERE with the search below. Both places need the quotes.
            esc::app::guarded([&] { d.DBGrid1TitleClick(1); });
            d.Word_Search->setText(QStringLiteral("ana"));
            esc::app::guarded([&] { d.B_LocalizaClick(); });
            found = ids(d);
        });
    EXPECT_EQ(found, (QList<int>{1, 3}));
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
}

TEST_F(SearchDialog, RowidIsHiddenFromGridAndColumnList)
{
    // Fields are counted with ROWID included: result field 2 is ID and default field 3 is NOME,
    // although NOME is the second entry of the column list.
    const QVariant v = run(QStringLiteral("SELECT ROWID, ID, NOME FROM PESSOA"), 2, 3, 1, pgWordSearch, {},
                           [&](TF_PesquisaGlobal7& d) {
        QStringList entries;
        for (int i = 0; i < d.ComboBox1->count(); ++i)
            entries << d.ComboBox1->itemText(i);
        EXPECT_EQ(entries, (QStringList{"ID", "NOME"}));
        EXPECT_EQ(d.ComboBox1->currentText(), QStringLiteral("NOME")); // DefaultField counts ROWID
        EXPECT_TRUE(d.DBGrid1->isColumnHidden(0));
        EXPECT_FALSE(d.DBGrid1->isColumnHidden(1));
        // Still hidden after a search re-opens the data; Enter in the column list confirms.
        d.Word_Search->setText(QStringLiteral("a"));
        d.ComboBox1->setFocus();
        QTest::keyClick(d.ComboBox1, Qt::Key_F3);
        EXPECT_TRUE(d.DBGrid1->isColumnHidden(0));
        EXPECT_EQ(ids(d), (QList<int>{1, 2, 4})); // Upper('ação Lima') starts with 'A'
        QTest::keyClick(d.ComboBox1, Qt::Key_Return);
    });
    EXPECT_EQ(v.toInt(), 1);
}

TEST_F(SearchDialog, ColumnListAlwaysHasARealColumn)
{
    // DefaultField counts a ROWID column; when it picks the ROWID entry itself or lies beyond the
    // list, the nearest real column is chosen, and a search names that column.
    struct Case {
        const char* sql;
        int defaultField;
        const char* column;
    };
    // In the first row field 1 is ROWID, so the choice moves on to ID; in the second, field 3 is
    // ROWID with nothing after it, so it falls back to NOME. 9 lands on the last column and 0 on
    // the first.
    const Case cases[] = {
        {"SELECT ROWID, ID, NOME FROM PESSOA", 1, "ID"},
        {"SELECT ID, NOME, ROWID FROM PESSOA", 3, "NOME"},
        {"SELECT ID, NOME FROM PESSOA", 9, "NOME"},
        {"SELECT ID, NOME FROM PESSOA", 0, "ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " / " + std::to_string(c.defaultField));
        QString chosen;
        QStringList text;
        run(QString::fromUtf8(c.sql), 1, c.defaultField, 3, pgWordSearch, {}, [&](TF_PesquisaGlobal7& d) {
            chosen = d.ComboBox1->currentText();
            // No name contains a 9 and the IDs end at 5, so the search finds nothing in any case
            // and no row is chosen automatically.
            d.Word_Search->setText(QStringLiteral("9"));
            QTest::keyClick(d.Word_Search, Qt::Key_Return);
            text = d.query.sql();
        });
        EXPECT_EQ(chosen, QString::fromUtf8(c.column));
        EXPECT_TRUE(text.contains(QStringLiteral("WHERE Upper(\"%1\") LIKE :PESQUISA_VALOR").arg(chosen)))
            << text.join(QLatin1Char('\n')).toStdString();
        // A pair of adjacent double quotes would mean that an empty column name had been quoted
        // into the statement.
        EXPECT_FALSE(text.join(QLatin1Char('\n')).contains(QStringLiteral("\"\""))) << text.join(QLatin1Char('\n')).toStdString();
    }

    // Nothing to search but the ROWID: the search keeps every row and names no column.
    QList<int> count;
    QStringList text;
    run(QStringLiteral("SELECT ROWID FROM PESSOA"), 1, 1, 3, pgWordSearch, {}, [&](TF_PesquisaGlobal7& d) {
        EXPECT_EQ(d.ComboBox1->count(), 0);
        d.Word_Search->setText(QStringLiteral("x"));
        QTest::keyClick(d.Word_Search, Qt::Key_Return);
        count << d.cdsMain->recordCount();
        text = d.query.sql();
    });
    // All five rows come back, the one with the null name included, because 1 = 1 tests no column.
    EXPECT_EQ(count, QList<int>{5});
    EXPECT_TRUE(text.contains(QStringLiteral("WHERE 1 = 1"))) << text.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
}

TEST_F(SearchDialog, KeysAndConfirmingAnEmptyList)
{
    // Esc cancels.
    EXPECT_TRUE(run(kSql, 1, 2, 3, pgWordSearch, {}, [](TF_PesquisaGlobal7& d) {
        QTest::keyClick(d.ComboBox2, Qt::Key_Escape);
    }).isNull());

    // F3 searches with an empty word (the button is disabled); "=" then matches nothing, and
    // confirming the empty list gives null.
    bool stillOpen = false;
    // Operator 4 is "=", for which an empty word stands for NULL. Finding nothing is not an
    // automatic choice, so the dialog is still open for the Enter that follows.
    const QVariant v = run(kSql, 1, 2, 4, pgWordSearch, {}, [&](TF_PesquisaGlobal7& d) {
        d.Word_Search->clear();
        EXPECT_FALSE(d.B_Localiza->isEnabled());
        QTest::keyClick(d.Word_Search, Qt::Key_F3);
        EXPECT_TRUE(d.cdsMain->isEmpty());
        stillOpen = d.isVisible();
        d.DBGrid1->setFocus();
        QTest::keyClick(d.DBGrid1, Qt::Key_Return);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(v.isNull());

    // A double click on the grid confirms the current row.
    EXPECT_EQ(run(kSql, 2, 2, 3, pgWordSearch, QStringLiteral("ID"), [](TF_PesquisaGlobal7& d) {
        // Row 2 by ID is 'Bruno Ana', and result field 2 returns that name. The single click first
        // makes the row current, as a user's double click would.
        const QRect cell = d.DBGrid1->visualRect(d.DataSource1->index(2, 1));
        QTest::mouseClick(d.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(d.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    }).toString(), QStringLiteral("Bruno Ana"));
}

TEST_F(SearchDialog, ListOnlyStyle)
{
    // In this style there is no search panel, and F3 must leave the statement as it was because
    // its action is disabled. Enter returns the first row by VALOR, which is ID 1 with 10.
    const QVariant v = run(kSql, 1, 2, 3, pgSingle, QStringLiteral("VALOR"), [](TF_PesquisaGlobal7& d) {
        EXPECT_TRUE(d.Panel1->isHidden());
        EXPECT_TRUE(d.B_Localiza->isHidden());
        EXPECT_FALSE(d.Pesquisar1->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), d.DBGrid1);
        const QStringList before = d.query.sql();
        QTest::keyClick(d.DBGrid1, Qt::Key_F3);
        EXPECT_EQ(d.query.sql(), before);
        QTest::keyClick(d.DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(v.toInt(), 1);
}

TEST_F(SearchDialog, ErrorsOfOpenAndOfASearch)
{
    bool shown = false;
    // The statement fails before the dialog appears, so the lambda does not run, shown stays false
    // and the exception passes through Open to the caller.
    EXPECT_THROW(run(QStringLiteral("SELEC nonsense"), 1, 1, 1, pgWordSearch, {}, [](TF_PesquisaGlobal7&) {}, &shown),
                 esc::EDatabaseError);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(dlg->cdsMain->active());

    // A failing search reaches the error handler with the cursor restored; the dialog stays.
    bool stillOpen = false;
    // Operator 99 names no mode. Opening with it reports nothing, as the dialog does not search at
    // show; the F3 search is what fails, which accounts for exactly one logged error.
    run(kSql, 1, 2, 99, pgWordSearch, {}, [&](TF_PesquisaGlobal7& d) {
        QTest::keyClick(d.Word_Search, Qt::Key_F3);
        stillOpen = d.isVisible();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(errors_->size(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
