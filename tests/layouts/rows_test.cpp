// Rows, growth, page breaks, totals, legend and the empty schedule; one PDF through pdftotext.
#include "layout_fixture.h"
#include "platform/common/errors.h"
#include "platform/common/formatsettings.h"
#include "platform/data/clientdataset.h"
#include "platform/report/devices.h"
#include "platform/report/format.h"
#include "reports/escala_abate/layouts/EscalaAbateLayouts.h"

#include <QProcess>
#include <QStandardPaths>
#include <set>

using namespace layouttest;
using esc::report::LineOp;

namespace {

// Tops of the rows of a page: the destination code prints on every row, 0.265 mm below its top.
std::vector<qint64> rowTops(const Page& p, const QString& siglaItem)
{
    std::vector<qint64> tops;
    for (const TextOp* t : p.textsOf(siglaItem))
        tops.push_back(t->top.value() - 265);
    return tops;
}

// Texts of `item` in the row [top, bottom).
QStringList inRow(const Page& p, const QString& item, qint64 top, qint64 bottom)
{
    QStringList out;
    for (const TextOp* t : p.textsOf(item))
        if (t->top.value() >= top && t->top.value() < bottom)
            out << t->text;
    return out;
}

std::vector<const LineOp*> rulesFrom(const Page& p, const QString& item, qint64 top)
{
    std::vector<const LineOp*> out;
    for (const LineOp* l : p.linesOf(item))
        if (l->y1.value() == top)
            out.push_back(l);
    return out;
}

// "#,0;-#,0" as the layouts expect it, with the library's grouping separator.
QString grouped(qint64 v)
{
    QString digits = QString::number(v < 0 ? -v : v);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, esc::FormatSettings::global().thousandSeparator);
    return v < 0 ? QStringLiteral("-") + digits : digits;
}

double sumOf(esc::data::ClientDataSet& ds, const QString& field)
{
    double s = 0;
    for (ds.first(); !ds.eof(); ds.next())
        s += ds.fieldByName(field).asFloat();
    ds.first();
    return s;
}

} // namespace

TEST_F(LayoutTest, LotColumnsOnlyOnTheMiddleRowCountsOnEveryRow)
{
    struct Layout {
        bool gta;
        QString sigla, macho, femea, lotItems[3];
    };
    const Layout layouts[] = {
        {false, QStringLiteral("ppDBText3"), QStringLiteral("ppDBText19"), QStringLiteral("ppDBText22"),
         {QStringLiteral("ppDBText2"), QStringLiteral("ppDBText17"), QStringLiteral("ppDBText7")}},
        {true, QStringLiteral("ppDBText26"), QStringLiteral("ppDBText16"), QStringLiteral("ppDBText21"),
         {QStringLiteral("ppDBMemo3"), QStringLiteral("ppDBMemo4"), QStringLiteral("ppDBText28")}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.gta ? "GTA" : "Ordem de Compra");
        options.gta = l.gta;
        Generator& g = runAndGenerate();
        const auto pHeld = g.page(0);
        const Page& p = *pHeld;
        const std::vector<qint64> tops = rowTops(p, l.sigla);
        ASSERT_EQ(tops.size(), 6u); // blocks of three, two and one rows
        // Block of three: its second row; of two: its first; of one: that row.
        const std::set<size_t> lotRows = {1, 3, 5};
        for (size_t r = 0; r < tops.size(); ++r) {
            SCOPED_TRACE(r);
            const qint64 bottom = r + 1 < tops.size() ? tops[r + 1] : tops[r] + 100000;
            for (const QString& item : l.lotItems) {
                const QString text = inRow(p, item, tops[r], bottom).join(QLatin1Char(' ')).trimmed();
                EXPECT_EQ(!text.isEmpty(), lotRows.count(r) == 1) << item.toStdString();
            }
            EXPECT_FALSE(inRow(p, l.sigla, tops[r], bottom).join(QString()).trimmed().isEmpty());
            EXPECT_EQ(inRow(p, l.macho, tops[r], bottom).size(), 1);
            EXPECT_EQ(inRow(p, l.femea, tops[r], bottom).size(), 1);
        }
    }
}

TEST_F(LayoutTest, LongTextsGrowTheRowAndEveryRule)
{
    struct Layout {
        bool gta;
        QString sigla, growing, oneLine;
        int rules;
    };
    const Layout layouts[] = {
        // Pens wrap; the producer stays on one line, cut at its column.
        {false, QStringLiteral("ppDBText3"), QStringLiteral("ppDBMemo1"), QStringLiteral("ppDBText17"), 11},
        // Every text column wraps: guides, producer.
        {true, QStringLiteral("ppDBText26"), QStringLiteral("ppDBMemo4"), QString(), 12},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.gta ? "GTA" : "Ordem de Compra");
        options.gta = l.gta;
        Generator& g = runAndGenerate();
        const auto pHeld = g.page(0);
        const Page& p = *pHeld;
        const std::vector<qint64> tops = rowTops(p, l.sigla);
        ASSERT_EQ(tops.size(), 6u);
        const qint64 top = tops[5]; // lot 7003: ten pens, six guides, a long producer name
        const auto lines = p.textsOf(l.growing);
        std::vector<const TextOp*> rowLines;
        for (const TextOp* t : lines)
            if (t->top.value() >= top)
                rowLines.push_back(t);
        ASSERT_GE(rowLines.size(), 2u);
        const qint64 textBottom = (rowLines.back()->top + rowLines.back()->height).value();
        if (l.gta) {
            EXPECT_GE(inRow(p, QStringLiteral("ppDBMemo3"), top, textBottom).size(), 2); // the guides wrap too
        }
        qint64 height = -1;
        for (int k = 1; k <= l.rules; ++k) {
            SCOPED_TRACE(k);
            const auto rs = rulesFrom(p, QStringLiteral("ppLnDetalhe%1").arg(k), top);
            ASSERT_EQ(rs.size(), 1u);
            const qint64 h = (rs.front()->y2 - rs.front()->y1).value();
            if (height < 0)
                height = h;
            EXPECT_EQ(h, height);
        }
        EXPECT_GE(top + height, textBottom);
        if (!l.oneLine.isEmpty()) {
            rep->cds_Relatorio.moveTo(5);
            const QString full = rep->cds_Relatorio.fieldByName(QStringLiteral("PECUARISTA")).asString();
            const QStringList shown = inRow(p, l.oneLine, top, top + height);
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(full.startsWith(shown.front()));
            EXPECT_LT(shown.front().size(), full.size());
        }
    }
}

TEST_F(LayoutTest, RowOverAPageBreakRedrawsItsRules)
{
    // Three hundred more pens for lot 7003: its row is taller than a page.
    sql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)\n"
        "INSERT INTO VARDO_PEC.CURRAL (ID_CURRAL, CODIGO_EMPRESA, NUMERO, CAPACIDADE) SELECT 100 + i, 1, 1000 + i, 10 FROM n;\n"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)\n"
        "INSERT INTO VARDO_PEC.LOTE_ABATE_CURRAL SELECT 100 + i, 7003, 6, 100 + i, 1, 10 + i FROM n;\n"));
    for (bool gta : {false, true}) {
        SCOPED_TRACE(gta ? "GTA" : "Ordem de Compra");
        options.gta = gta;
        Generator& g = runAndGenerate();
        ASSERT_GE(g.pageCount(), 2);
        const auto contHeld = g.page(1);
        const Page& cont = *contHeld;
        EXPECT_TRUE(cont.textsOf(gta ? QStringLiteral("ppDBText26") : QStringLiteral("ppDBText3")).empty())
            << "page 2 holds only the continuation";
        const int rules = gta ? 12 : 11;
        for (int k = 1; k <= rules; ++k) {
            const bool expected = !(gta && k == 2); // the rule left of "GTA" is not drawn again
            EXPECT_EQ(!cont.linesOf(QStringLiteral("ppLnDetalhe%1").arg(k)).empty(), expected) << k;
        }
        // The page header and footer print on the continuation page as well.
        EXPECT_EQ(cont.textOf(QStringLiteral("ppLblCodigo")), QStringLiteral("R02"));
        EXPECT_EQ(cont.textOf(gta ? QStringLiteral("ppSystemVariable1") : QStringLiteral("ppSystemVariable3")),
                  QStringLiteral("2"));
    }
}

TEST_F(LayoutTest, TotalsAndLegend)
{
    options.descontarDevolucoes = true; // order 5002 returns more female head than it has
    for (bool gta : {false, true}) {
        SCOPED_TRACE(gta ? "GTA" : "Ordem de Compra");
        options.gta = gta;
        Generator& g = runAndGenerate();
        const auto lastHeld = g.page(g.pageCount() - 1);
        const Page& last = *lastHeld;
        const auto& n = gta ? esc::reports::layouts::ppRelatorioGTANames() : esc::reports::layouts::ppRelatorioNames();
        const qint64 machos = qint64(sumOf(rep->cds_Relatorio, QStringLiteral("QUANTIDADE_MACHO")));
        const qint64 femeas = qint64(sumOf(rep->cds_Relatorio, QStringLiteral("QUANTIDADE_FEMEA")));
        ASSERT_GE(machos, 1000);
        ASSERT_LT(femeas, 0);
        EXPECT_EQ(last.textOf(n.calcMacho), grouped(machos));
        EXPECT_EQ(last.textOf(n.calcFemea), grouped(femeas));
        EXPECT_EQ(last.textOf(QStringLiteral("ppLabel16")), QStringLiteral("Total"));

        QStringList siglas;
        for (rep->CDS_Legenda.first(); !rep->CDS_Legenda.eof(); rep->CDS_Legenda.next())
            siglas << rep->CDS_Legenda.fieldByName(QStringLiteral("SIGLA")).asString();
        EXPECT_EQ(allTexts(QStringLiteral("ppDBText8")), siglas);
        const double legenda = sumOf(rep->CDS_Legenda, QStringLiteral("QUANTIDADE"));
        EXPECT_EQ(legenda, double(machos + femeas));
        EXPECT_EQ(last.textOf(n.calcLegenda), esc::report::displayText(legenda, {}));
    }
}

TEST_F(LayoutTest, EmptyScheduleGivesOneBlankPage)
{
    options.data = kDay.addDays(1);
    for (bool gta : {false, true}) {
        options.gta = gta;
        Generator& g = runAndGenerate();
        ASSERT_EQ(g.pageCount(), 1);
        EXPECT_TRUE(g.page(0)->isBlank());
    }
}

TEST_F(LayoutTest, SummaryKeepsTheLegendOfTheRunUnlessItsOptionsChanged)
{
    for (bool gta : {false, true}) {
        SCOPED_TRACE(gta ? "GTA" : "Ordem de Compra");
        TearDown();
        SetUp();
        options.porSequencia = true;
        options.descontarDevolucoes = true;
        options.gta = gta;
        const auto& n = gta ? esc::reports::layouts::ppRelatorioGTANames() : esc::reports::layouts::ppRelatorioNames();
        Report& r = run();
        ASSERT_EQ(rep->CDS_Legenda.recordCount(), 2); // UE and MI
        const double total = sumOf(rep->CDS_Legenda, QStringLiteral("QUANTIDADE"));
        // After the run: every lot goes to UE. With the options of the run, the summary prints the
        // legend the run read; the statement does not run again.
        sql(QStringLiteral("UPDATE VARDO_PEC.LOTE_ABATE SET ID_DESTINO_ABATE = 1;"));
        int openings = 0;
        QObject::connect(&rep->CDS_Legenda, &esc::data::ClientDataSet::opened, [&] { ++openings; });
        generate(r);
        EXPECT_EQ(openings, 0);
        EXPECT_EQ(allTexts(QStringLiteral("ppDBText8")), (QStringList{QStringLiteral("UE"), QStringLiteral("MI")}));
        // The form's options change before the next generation (another pen order, and the box
        // "Descontar Devoluções" cleared): the summary reads the legend again with the form's
        // values and the deduction the run bound.
        options.porSequencia = false;
        options.descontarDevolucoes = false;
        generate(r);
        EXPECT_EQ(openings, 1);
        EXPECT_EQ(allTexts(QStringLiteral("ppDBText8")), QStringList{QStringLiteral("UE")});
        EXPECT_EQ(gen->page(gen->pageCount() - 1)->textOf(n.calcLegenda), esc::report::displayText(total, {}));
        // The rows are those the run fetched.
        EXPECT_TRUE(allTexts(gta ? QStringLiteral("ppDBText26") : QStringLiteral("ppDBText3")).contains(QStringLiteral("MI")));
        // And once read with these values, the next generation keeps them.
        generate(r);
        EXPECT_EQ(openings, 1);
    }
}

TEST_F(LayoutTest, DocumentIsNamedAfterTheTitleAndDate)
{
    // Company 1 closes its schedule and the fixture's day is open.
    const QString nome = QStringLiteral("Escala de Abate - Aberta 10/03/2026");
    Report& r = run();
    EXPECT_EQ(rep->ppRelatorio.pageSetup.documentName, nome);
    EXPECT_EQ(rep->ppRelatorioGTA.pageSetup.documentName, nome);
    options.previsao = true;
    run();
    EXPECT_EQ(rep->ppRelatorioGTA.pageSetup.documentName, QStringLiteral("Escala de Abate - Previsão 10/03/2026"));
    // The PDF carries it as its title.
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed";
    const QString pdf = dir_.filePath(QStringLiteral("titulo.pdf"));
    esc::reports::gravarPdf(r, pdf);
    QProcess p;
    p.start(pdfinfo, {pdf});
    ASSERT_TRUE(p.waitForFinished(60000));
    QString title;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Title:")))
            title = line.mid(6).trimmed();
    EXPECT_EQ(title, QStringLiteral("Escala de Abate - Previsão 10/03/2026"));
}

TEST_F(LayoutTest, PdfText)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    options.imprimirAssinatura = true;
    options.observacao = QStringLiteral("Lote 27003 com GTA complementar");
    Generator& g = runAndGenerate();
    const QString pdf = dir_.filePath(QStringLiteral("escala.pdf"));
    esc::report::exportPdf(g, pdf);
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* s : {"Escala de Abate - Aberta", "Linha Produção:", "Sequência", "João Batista Ferreira",
                          "Habilitações", "União Europeia", "Observações", "Lote 27003 com GTA complementar",
                          "Inspetor da Rastreabilidade", "KORDAVEN Software", "Usuário:", "ESCALA", "Pag.:"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
}

TEST_F(LayoutTest, PngPagesAndPrinterErrors)
{
    options.gta = true;
    Report& r = run();
    const QString out = dir_.filePath(QStringLiteral("png/sub"));
    const QStringList files = esc::reports::gravarPng(r, out, 100);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.front(), QDir(out).filePath(QStringLiteral("page-1.png")));
    const QImage page(files.front());
    EXPECT_EQ(page.size(), QSize(1169, 827)); // landscape A4 at 100 dpi
    EXPECT_THROW(esc::reports::gravarPng(r, out, 0), esc::Exception);
    // A printer that does not exist is an error, not a silent success.
    EXPECT_THROW(esc::reports::imprimir(r, QStringLiteral("sem-impressora-xyz"), false), esc::Exception);
    EXPECT_EQ(r.deviceType, esc::report::DeviceType::Printer);
}

TEST_F(LayoutTest, DatabaseErrorWhileTheLegendIsReadAgainEndsTheGeneration)
{
    Report& r = run();
    // The pen order changes after the run, so the summary reads the legend again.
    auto original = r.beforePrint;
    r.beforePrint = [&, original] {
        original();
        options.porSequencia = false;
        sql(QStringLiteral("ALTER TABLE VARDO_PEC.DESTINO_ABATE RENAME TO DESTINO_ABATE_ANTIGO;"));
    };
    esc::report::Generator g(r);
    EXPECT_THROW(g.generateAll(), esc::EDatabaseError);
    EXPECT_FALSE(rep->CDS_Legenda.active());
    EXPECT_TRUE(rep->cds_Relatorio.active()); // what the run opened stays open
}
