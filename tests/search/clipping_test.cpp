// Both search dialogs shown over the plant's kind of data: no text is cut off, the toolbar buttons
// carry their glyphs, and the grid's columns fit their titles and values.
#include "fixture.h"

#include "platform/app/testing.h"
#include "search/C_PesquisaGlobal7.h"
#include "search/C_PesquisaGlobal7Report.h"
#include "support/clipping.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using esc::app::testing::OnModal;

namespace {

class SearchClipping : public searchtest::SearchDb {
protected:
    // Checks a shown dialog: no clipped text, glyphs above the captions, and the grid's visible
    // columns as wide as their titles (and values) need.
    static void checkShown(esc::search::PesquisaBase& d, QTableView* grid)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        const QStringList clipped = esc::test::clippedTexts(&d);
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
        for (QToolButton* b : {d.B_OK, d.B_Cancela, d.B_Localiza}) {
            EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
            EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        }
        int visible = 0, total = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (!grid->isColumnHidden(c)) {
                ++visible;
                total += grid->columnWidth(c);
            }
        EXPECT_GT(visible, 0);
        // The columns use the grid's width: none of it is left over to the right, and (the
        // screen being wide enough) none of them lies beyond it.
        EXPECT_GE(total, grid->viewport()->width());
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << total << " in " << grid->viewport()->width();
    }
};

TEST_F(SearchClipping, SearchDialog)
{
    TF_PesquisaGlobal7 dlg;
    dlg.setConnection(conn_.get());
    struct Case {
        const char* sql;
        const char* order;
    };
    const Case cases[] = {
        {"SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, SIF, CIDADE, UF FROM EMPRESA_PESQUISA", "RAZAO_SOCIAL"},
        {"SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM EMPRESA_PESQUISA", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        OnModal m([&](QWidget* w) {
            ASSERT_EQ(w, &dlg);
            // A search keeps the columns within the grid.
            QApplication::setActiveWindow(&dlg);
            dlg.Word_Search->setText(QStringLiteral("frig"));
            QTest::keyClick(dlg.Word_Search, Qt::Key_Return);
            EXPECT_EQ(dlg.cdsMain->recordCount(), 2);
            // Every mode in the mode list, the longest included, fits, and still does with a
            // larger font.
            for (int i = 0; i < dlg.ComboBox2->count(); ++i) {
                dlg.ComboBox2->setCurrentIndex(i);
                checkShown(dlg, dlg.DBGrid1);
            }
            const QFont normal = dlg.font();
            QFont large = normal;
            large.setPixelSize(17);
            dlg.setFont(large);
            const QStringList lists = esc::test::clippedTexts(&dlg).filter(QStringLiteral("QComboBox"));
            EXPECT_TRUE(lists.isEmpty()) << lists.join(QLatin1Char('\n')).toStdString();
            dlg.setFont(normal);
            dlg.B_CancelaClick();
        });
        dlg.Open(QString::fromUtf8(c.sql), 1, 2, 3, pgWordSearch, QString::fromUtf8(c.order));
        EXPECT_TRUE(m.fired());
    }
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
}

TEST_F(SearchClipping, MultipleChoiceDialog)
{
    TF_PesquisaGlobal7Report dlg;
    dlg.setConnection(conn_.get());
    struct Case {
        const char* sql;
        bool multiple;
    };
    const Case cases[] = {
        // more than three searchable columns: fitted to their contents
        {"SELECT 0 SEL, CODIGO_EMPRESA, RAZAO_SOCIAL, CIDADE, UF, ATIVO FROM EMPRESA_PESQUISA", true},
        // three or fewer: they also share the grid's width
        {"SELECT 0 SEL, CODIGO_EMPRESA, RAZAO_SOCIAL, ATIVO FROM EMPRESA_PESQUISA", true},
        {"SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, CIDADE FROM EMPRESA_PESQUISA", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        dlg.parametrosPesquisa.Sql = QString::fromUtf8(c.sql);
        dlg.parametrosPesquisa.utilizaMultiplasSelecao = c.multiple;
        OnModal m([&](QWidget* w) {
            ASSERT_EQ(w, &dlg);
            checkShown(dlg, dlg.cxGrid1);
            // A search keeps the widths the columns were given.
            const int width = dlg.cxGrid1->columnWidth(2);
            QTest::keyClick(dlg.Word_Search, Qt::Key_F3);
            EXPECT_EQ(dlg.cxGrid1->columnWidth(2), width);
            checkShown(dlg, dlg.cxGrid1);
            dlg.B_CancelaClick();
        });
        dlg.Open();
        EXPECT_TRUE(m.fired());
    }
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
}

} // namespace
