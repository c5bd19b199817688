// Writes the README's pictures of the two search dialogs over the demo plant database:
//   search_screenshots OUTDIR     (ESCALA_ROLE_PASSWORD set; under an X server or offscreen)
// docs/search-single.png: the search dialog over the companies, after a search for "frig";
// docs/search-multi.png: the multiple-choice dialog over the production lines, two marked,
// active and inactive lines listed.
#include "platform/app/testing.h"
#include "search/C_PesquisaGlobal7.h"
#include "search/C_PesquisaGlobal7Report.h"
#include "session/U_Global_Library.h"
#include "support/demo_session.h"
#include "support/clipping.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

bool grab(QWidget* w, const QString& file)
{
    QTest::qWait(300);
    // What the picture would show cut off is reported, and the picture is not written.
    const QStringList clipped = esc::test::clippedTexts(w);
    for (const QString& c : clipped)
        std::fprintf(stderr, "search_screenshots: cut off: %s\n", qPrintable(c));
    if (!clipped.isEmpty())
        return false;
    if (w->grab().save(file))
        return true;
    std::fprintf(stderr, "search_screenshots: cannot write %s\n", qPrintable(file));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: search_screenshots OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir dir;
    if (!testsupport::openDemoSession("search_screenshots", dir))
        return 2;

    int status = 0;
    try {
        TF_PesquisaGlobal7 single;
        esc::app::testing::OnModal onSingle([&](QWidget* w) {
            QApplication::setActiveWindow(w); // no window manager gives it the focus
            QTest::qWaitForWindowActive(w);
            single.Word_Search->setText(QStringLiteral("frig"));
            QTest::keyClick(single.Word_Search, Qt::Key_Return); // two matches: the dialog stays
            if (!grab(w, out.filePath(QStringLiteral("search-single.png"))))
                status = 1;
            single.B_CancelaClick();
        });
        single.Open(QStringLiteral("SELECT E.CODIGO_EMPRESA, E.RAZAO_SOCIAL, E.SIF, E.CIDADE, E.UF\n"
                                   "  FROM VARDO_FIS.EMPRESA E"),
                    1, 2, 3, pgWordSearch, QStringLiteral("CODIGO_EMPRESA"));
        if (!onSingle.fired())
            status = 1;

        TF_PesquisaGlobal7Report multi;
        multi.parametrosPesquisa.Sql = QStringLiteral(
            "SELECT 0 SEL, LP.ID_LINHA_PRODUCAO, LP.DESCRICAO, LP.CODIGO_EMPRESA, LP.LOCAL_PRODUCAO, LP.ATIVA ATIVO\n"
            "  FROM VARDO_PCP.LINHA_PRODUCAO LP");
        multi.parametrosPesquisa.utilizaMultiplasSelecao = true;
        esc::app::testing::OnModal onMulti([&](QWidget* w) {
            multi.chkInativos->setChecked(true);
            auto* grid = multi.cxGrid1DBTableView1;
            for (int row : {0, 2})
                grid->setData(grid->index(row, esc::search::ColunasGrade::kColunaCheck), Qt::Checked, Qt::CheckStateRole);
            multi.cxGrid1->setCurrentIndex(grid->index(1, 2));
            if (!grab(w, out.filePath(QStringLiteral("search-multi.png"))))
                status = 1;
            multi.B_CancelaClick();
        });
        multi.Open();
        if (!onMulti.fired())
            status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "search_screenshots: %s\n", e.what());
        status = 1;
    }
    delete Global_Library;
    Global_Library = nullptr;
    return status;
}
