// What the layouts' handlers and the run's data steps decide: title, returns caption, emission
// date, observations, signature and logo, in both layouts.
#include "layout_fixture.h"
#include "reports/escala_abate/layouts/EscalaAbateLayouts.h"

#include <array>

using namespace layouttest;
using esc::reports::layouts::LayoutNames;

namespace {

// Lets one test body run against both layouts. Item names that differ between them are looked up
// here; names they share, such as ppLblObservacoes or ppLabel30, are written out in the tests.
const LayoutNames& namesFor(bool gta)
{
    return gta ? esc::reports::layouts::ppRelatorioGTANames() : esc::reports::layouts::ppRelatorioNames();
}

// One situation and the title it must give. The setup script only has to state how the situation
// differs from the fixture, because each case starts on a new database.
struct TitleCase {
    const char* name;
    bool previsao;
    // Tested through its first character, so it must point to a string and not be nullptr.
    const char* setup; // owner SQL run before the report
    const char* title;
};

// The rows together fix an order of precedence. A forecast wins even when every lot has a closing
// date, and a closing rule of 0 or NULL drops the suffix altogether. Otherwise lot 7001 decides
// between open and closed, and a closing date on lot 7002 alone changes nothing.
const TitleCase kTitles[] = {
    {"open", false, "", "Escala de Abate - Aberta"},
    {"closed", false, "UPDATE VARDO_PEC.LOTE_ABATE SET DATA_FECHAMENTO = '2026-03-10 18:40:00' WHERE ID_LOTE_ABATE = 7001;",
     "Escala de Abate - Fechada"},
    {"only a later row closed", false,
     "UPDATE VARDO_PEC.LOTE_ABATE SET DATA_FECHAMENTO = '2026-03-10 18:40:00' WHERE ID_LOTE_ABATE = 7002;",
     "Escala de Abate - Aberta"},
    {"no closing rule", false, "UPDATE VARDO_PEC.PARAMETROS SET FECHAMENTO_ESCALA_ABATE = 0;", "Escala de Abate"},
    {"empty closing rule", false, "UPDATE VARDO_PEC.PARAMETROS SET FECHAMENTO_ESCALA_ABATE = NULL;", "Escala de Abate"},
    {"forecast", true, "UPDATE VARDO_PEC.LOTE_ABATE SET DATA_FECHAMENTO = '2026-03-10 18:40:00';",
     "Escala de Abate - Previsão"},
};

} // namespace

// Runs the six cases in both layouts, twelve documents in all, and reads the title from the first
// page of each.
TEST_F(LayoutTest, TitleRule)
{
    for (bool gta : {false, true})
        for (const TitleCase& c : kTitles) {
            SCOPED_TRACE(std::string(c.name) + (gta ? " (GTA)" : ""));
            // The framework has already called SetUp once, and SetUp overwrites Global_Library
            // without deleting the old object, so TearDown has to come first. The new set-up also
            // takes the next database file name, which keeps one case's UPDATE out of the next.
            TearDown();
            SetUp();
            if (*c.setup)
                sql(QString::fromUtf8(c.setup));
            // Both options are assigned on every pass because SetUp leaves them alone. Otherwise
            // the forecast case, last in the table, would still be switched on for the first case
            // of the other layout.
            options.previsao = c.previsao;
            options.gta = gta;
            Generator& g = runAndGenerate();
            EXPECT_EQ(g.page(0)->textOf(namesFor(gta).title), QString::fromUtf8(c.title));
        }
}

// Only options change here, so one set-up serves all four passes. The report core fetches the
// options through a callback that returns the test's current ones, so they just have to be
// assigned before the run.
TEST_F(LayoutTest, ReturnsCaptionFollowsTheOption)
{
    for (bool gta : {false, true})
        for (bool descontar : {false, true}) {
            options.gta = gta;
            options.descontarDevolucoes = descontar;
            Generator& g = runAndGenerate();
            // An item that printed nothing is expected to read as an empty text.
            EXPECT_EQ(g.page(0)->textOf(namesFor(gta).deduzindo),
                      descontar ? QStringLiteral("Deduzindo Devoluções") : QString())
                << gta << descontar;
        }
}

// SetUp keeps the session company and options.codigoEmpresa at 1 throughout. A case with line
// company 2 or 0 therefore shows that the company handed to the run decides, and not the
// session's.
TEST_F(LayoutTest, EmissionDateFollowsTheSelectedLinesCompany)
{
    struct Case {
        const char* name;
        double lineCompany;
        const char* setup;
        bool shown;
    };
    // Only the value 1 turns the date on: NULL and 2 both leave it out. Company 0 gets no fallback
    // from another company's row, but a row of its own counts like any other.
    const Case cases[] = {
        {"company that prints it", 1, "", true},
        {"company that does not", 2, "", false},
        {"<Todas>: company 0 has no parameters", 0, "", false},
        {"<Todas> with a row for company 0 that prints it",
         0, "INSERT INTO VARDO_PEC.PARAMETROS VALUES (0, 0, 1);", true},
        {"empty value", 1, "UPDATE VARDO_PEC.PARAMETROS SET DATA_EMISSAO_RELATORIO = NULL;", false},
        {"other value", 1, "UPDATE VARDO_PEC.PARAMETROS SET DATA_EMISSAO_RELATORIO = 2;", false},
    };
    for (bool gta : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (gta ? " (GTA)" : ""));
            // Each case needs its own database, since the inserted row and the UPDATEs without a
            // WHERE would carry over into the following cases.
            TearDown();
            SetUp();
            if (*c.setup)
                sql(QString::fromUtf8(c.setup));
            options.gta = gta;
            Generator& g = runAndGenerate(c.lineCompany);
            // The flag is checked first and then its effect on every page, so a failure tells a
            // wrong decision from a wrong print.
            EXPECT_EQ(rep->ImprimiDataEmissao, c.shown);
            const LayoutNames& n = namesFor(gta);
            for (int i = 0; i < g.pageCount(); ++i) {
                EXPECT_EQ(g.page(i)->textOf(n.lblEmissao), c.shown ? QStringLiteral("Emissão:") : QString());
                // The stamp has no fixed text to compare with, so only its presence is tested.
                EXPECT_EQ(g.page(i)->textOf(n.sysEmissao).isEmpty(), !c.shown);
                // The page caption must print in either case: hiding the emission date may not
                // take its neighbour in the footer with it.
                EXPECT_EQ(g.page(i)->textOf(QStringLiteral("ppLabel30")), QStringLiteral("Pag.:"));
            }
        }
}

TEST_F(LayoutTest, ObservationsBlock)
{
    struct Case {
        const char* name;
        QString remark;
        bool shown;
    };
    // Blanks, tabs and line breaks alone count as no remark when the block's visibility is
    // decided.
    const Case cases[] = {
        {"empty", QString(), false},
        {"blanks and line breaks", QStringLiteral("  \r\n \n\t  \r\n"), false},
        {"text with an empty line", QStringLiteral("Primeira linha\n\nTerceira linha"), true},
    };
    for (bool gta : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (gta ? " (GTA)" : ""));
            options.gta = gta;
            options.observacao = c.remark;
            // The run and the generation are separate calls here so that the visibility and the
            // memo text can be read from the report before any page is made.
            Report& r = run();
            const LayoutNames& n = namesFor(gta);
            EXPECT_EQ(r.item<esc::report::Region>(n.regionObs).visible, c.shown);
            EXPECT_EQ(r.item<esc::report::Memo>(n.memoObs).text, c.remark); // as typed
            generate(r);
            // allTexts reads the pages held by gen, so it has to come after generate. Earlier it
            // would see the previous case's pages, or no generator at all in the first case.
            const QStringList caption = allTexts(QStringLiteral("ppLblObservacoes"));
            const QStringList memo = allTexts(n.memoObs);
            if (!c.shown) {
                EXPECT_TRUE(caption.isEmpty());
                EXPECT_TRUE(memo.isEmpty());
                continue;
            }
            EXPECT_EQ(caption, QStringList{QStringLiteral("Observações")});
            // A memo gives one text for each printed line and none for an empty one, so three
            // typed lines arrive as two texts.
            EXPECT_EQ(memo, (QStringList{QStringLiteral("Primeira linha"), QStringLiteral("Terceira linha")}));
            // The empty line is kept: the third line stands two line heights below the first.
            const auto lastHeld = gen->page(gen->pageCount() - 1);
            // The page handle stays in a local for as long as the reference into the page is used.
            const Page& last = *lastHeld;
            const auto ops = last.textsOf(n.memoObs);
            ASSERT_GE(ops.size(), 2u);
            // With a line height of 3000 and the first line at 50000, the third must stand at
            // 56000. Had the empty line been dropped, it would be at 53000.
            EXPECT_EQ(ops.back()->top - ops.front()->top, ops.front()->height * 2);
        }
}

// Blanks are ignored when deciding whether the block shows, but they must not be stripped from
// what it prints.
TEST_F(LayoutTest, ObservationsPrintLeadingBlanksAsTyped)
{
    for (bool gta : {false, true}) {
        SCOPED_TRACE(gta ? "GTA" : "Ordem de Compra");
        options.gta = gta;
        options.observacao = QStringLiteral("   Recuado");
        Report& r = run();
        EXPECT_TRUE(r.item<esc::report::Region>(namesFor(gta).regionObs).visible);
        generate(r);
        EXPECT_EQ(allTexts(namesFor(gta).memoObs), QStringList{QStringLiteral("   Recuado")});
    }
}

// Prints the same document with one line and then with twelve, and compares how far the block's
// base line and the signature line moved.
TEST_F(LayoutTest, ObservationsBlockGrowsAndPushesTheSignatureDown)
{
    options.imprimirAssinatura = true;
    options.observacao = QStringLiteral("Uma linha");
    generate(run());
    // Positions below the block's caption (the legend may move to another page as it grows).
    const auto lineAt = [&](const QString& item) {
        // Looks at whatever gen holds at the time of the call, so the same lambda measures the
        // short document first and the long one later.
        const auto lastHeld = gen->page(gen->pageCount() - 1);
        const Page& last = *lastHeld;
        const auto ls = last.linesOf(item);
        const auto caption = last.textsOf(QStringLiteral("ppLblObservacoes"));
        // An item or caption missing from the last page gives -1 instead of a crash. If it is
        // missing both times the difference is 0, which the checks below reject because growth
        // must be above 0.
        return ls.empty() || caption.empty() ? qint64(-1) : (ls.front()->y1 - caption.front()->top).value();
    };
    const qint64 shortBottom = lineAt(QStringLiteral("ppLnObservacoesBase"));
    const qint64 shortSignature = lineAt(QStringLiteral("ppLineAssinatura1"));
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("Linha %1 da observação").arg(i + 1);
    options.observacao = lines.join(QLatin1Char('\n'));
    generate(run());
    const qint64 growth = lineAt(QStringLiteral("ppLnObservacoesBase")) - shortBottom;
    EXPECT_GT(growth, 0);
    // The distances must grow by the same amount. If the base line moves from 10000 to 40000, a
    // signature at 25000 has to end up at 55000.
    EXPECT_EQ(lineAt(QStringLiteral("ppLineAssinatura1")) - shortSignature, growth);
}

TEST_F(LayoutTest, SignatureOnRequest)
{
    for (bool gta : {false, true})
        for (bool on : {false, true}) {
            // The trace shows two digits, layout first: "01" is the purchase-order layout with the
            // signature on.
            SCOPED_TRACE(std::to_string(gta) + std::to_string(on));
            options.gta = gta;
            options.imprimirAssinatura = on;
            options.observacao = QStringLiteral("Texto");
            Generator& g = runAndGenerate();
            const LayoutNames& n = namesFor(gta);
            // Legend, observations and signature are all looked for on the last page.
            const auto lastHeld = g.page(g.pageCount() - 1);
            const Page& last = *lastHeld;
            EXPECT_EQ(last.textOf(n.lblAss), on ? QStringLiteral("Inspetor da Rastreabilidade") : QString());
            // The line is an item apart from its label, so hiding one would not prove that the
            // other is gone.
            EXPECT_EQ(last.linesOf(n.lineAss).size(), on ? 1u : 0u);
            // The legend and the observations print either way.
            EXPECT_EQ(last.textOf(QStringLiteral("ppLblHabilitacoes")), QStringLiteral("Habilitações"));
            EXPECT_EQ(last.textOf(n.memoObs), QStringLiteral("Texto"));
        }
}

// Hiding the observations must not pull the signature up. The one-line remark gives the reference
// position, and a remark of blanks then hides the block.
TEST_F(LayoutTest, SignatureKeepsItsPlaceWhenObservationsAreHidden)
{
    options.imprimirAssinatura = true;
    options.observacao = QStringLiteral("Texto");
    generate(run());
    const auto sigTop = [&] {
        // Returns a plain number, so the first position stays usable after the second generate has
        // destroyed the pages it came from.
        return gen->page(gen->pageCount() - 1)->textsOf(QStringLiteral("ppLabelAssinatura1")).front()->top.value();
    };
    const qint64 withObservations = sigTop();
    options.observacao = QStringLiteral("   ");
    generate(run());
    EXPECT_EQ(sigTop(), withObservations);
}

namespace {

// One pixel is enough because bmpHex fills the whole bitmap with a single colour. With no such
// image the result is 0, whose red and blue parts are 0 too, so a check for 255 fails.
QRgb logoColour(const Generator& g, const QString& item)
{
    for (const auto& im : g.page(0)->images)
        if (im.item && im.item->name() == item)
            return im.image.pixel(0, 0);
    return 0;
}

// Tells a missing image from a drawn one, which the colour alone does not make plain.
bool hasLogo(const Generator& g, const QString& item)
{
    for (const auto& im : g.page(0)->images)
        if (im.item && im.item->name() == item)
            return true;
    return false;
}

} // namespace

TEST_F(LayoutTest, LogoLoadedOncePerLayoutAndKept)
{
    sql(QStringLiteral("UPDATE VARDO_FIS.EMPRESA SET LOGOTIPO = %1 WHERE CODIGO_EMPRESA = 1;").arg(bmpHex(Qt::red)));
    Generator& g = runAndGenerate();
    ASSERT_TRUE(hasLogo(g, QStringLiteral("ppImage1")));
    EXPECT_EQ(qRed(logoColour(g, QStringLiteral("ppImage1"))), 255);
    // Stretched to its box.
    for (const auto& im : g.page(0)->images)
        if (im.item && im.item->name() == QLatin1String("ppImage1")) {
            // The 40 by 18 pixel bitmap takes the size of the box, not its own. The box starts at
            // 6350 + 3175 = 9525 from the left and 6350 + 1058 = 7408 from the top.
            EXPECT_EQ(im.target, (esc::report::UmRect{Um(kMargin + 3175), Um(kMargin + 1058), Um(37306), Um(16669)}));
        }
    // The tag becomes 1 once a load has been tried; the next test finds the same value where no
    // picture came of it.
    EXPECT_EQ(rep->ppRelatorio.item<esc::report::Image>(QStringLiteral("ppImage1")).tag, 1);

    // A new logo in the database: the purchase-order layout keeps its first one...
    sql(QStringLiteral("UPDATE VARDO_FIS.EMPRESA SET LOGOTIPO = %1 WHERE CODIGO_EMPRESA = 1;").arg(bmpHex(Qt::blue)));
    // generate replaces gen and destroys the old generator, so g must not be used from here on.
    // The report object stays the same, which is what lets the first logo survive.
    Generator& again = runAndGenerate();
    EXPECT_EQ(qRed(logoColour(again, QStringLiteral("ppImage1"))), 255);
    // ...while the transit-guide layout loads its own at its first generation.
    options.gta = true;
    Generator& gta = runAndGenerate();
    EXPECT_EQ(qBlue(logoColour(gta, QStringLiteral("ppImage2"))), 255);
    EXPECT_EQ(qRed(logoColour(gta, QStringLiteral("ppImage2"))), 0);
}

// A failed load must neither stop the report nor leave a picture, and it still counts as the
// layout's one attempt.
TEST_F(LayoutTest, MissingOrBadLogoLeavesTheBoxEmpty)
{
    // The nullptr entry runs no SQL; it switches the session to company 7 instead.
    const char* cases[] = {
        "UPDATE VARDO_FIS.EMPRESA SET LOGOTIPO = NULL;",
        "UPDATE VARDO_FIS.EMPRESA SET LOGOTIPO = X'FFD8FFE000104A464946';",  // a JPEG's start
        "UPDATE VARDO_FIS.EMPRESA SET LOGOTIPO = X'424D0000';",              // "BM" and nothing else
        nullptr,                                                             // no row for the session company
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c ? c : "session company 7");
        // A new report is needed for every case, because the layout keeps the outcome of its first
        // load.
        TearDown();
        SetUp();
        if (c)
            sql(QString::fromUtf8(c));
        else
            Global_Library->DBXConnection->setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("7"));
        Generator& g = runAndGenerate(2);
        EXPECT_FALSE(hasLogo(g, QStringLiteral("ppImage1")));
        EXPECT_EQ(rep->ppRelatorio.item<esc::report::Image>(QStringLiteral("ppImage1")).tag, 1);
    }
    // A logo source that throws is swallowed as well.
    TearDown();
    // SetUp builds a new report, so the throwing source has to be installed after it and before
    // the run.
    SetUp();
    rep->logoSource = []() -> std::unique_ptr<QImage> { throw std::runtime_error("no logo"); };
    // The returned reference is lost inside the macro, so the next check goes through gen.
    EXPECT_NO_THROW(runAndGenerate());
    EXPECT_FALSE(hasLogo(*gen, QStringLiteral("ppImage1")));
}

// The counter is 0 on a newly built report, and one generation brings it to 1.
TEST_F(LayoutTest, SequenceCounterSetWhenALayoutStarts)
{
    EXPECT_EQ(rep->nSequencia, 0);
    runAndGenerate();
    EXPECT_EQ(rep->nSequencia, 1);
}

// The schedule's pipeline hands its date fields over as date-times, row by row, when the database
// gives them as ISO text; a repeated date is the same value, a changed one is read anew, text
// that is no date and the other fields stay as they came.
TEST(EscalaAbatePipeline, DateTextsBecomeDateTimesOnEveryRow)
{
    esc::data::ClientDataSet ds(QStringLiteral("cds"));
    esc::data::ResultSet rs;
    // All three columns are declared as text, so a date-time read back can only have come from the
    // pipeline. PECUARISTA holds a date-like text in the first row to show that the field decides,
    // not the content.
    rs.columns = {{QStringLiteral("DATA"), esc::data::DataType::String},
                  {QStringLiteral("P_DATA"), esc::data::DataType::String},
                  {QStringLiteral("PECUARISTA"), esc::data::DataType::String}};
    // The second row repeats both dates, the third changes only DATA, and the fourth has a text
    // that is no date beside a null.
    rs.rows = {{QStringLiteral("2026-03-10 00:00:00"), QStringLiteral("2026-03-10"), QStringLiteral("2026-03-10")},
               {QStringLiteral("2026-03-10 00:00:00"), QStringLiteral("2026-03-10"), QStringLiteral("Ana")},
               {QStringLiteral("2026-03-11 06:30:00"), QStringLiteral("2026-03-10"), QStringLiteral("Bruno")},
               {QStringLiteral("não é data"), QVariant(), QStringLiteral("Carla")}};
    ds.openWith(rs);
    esc::reports::EscalaAbatePipeline p(&ds, QStringLiteral("p"));
    // A text with no time part stands for midnight, so "2026-03-10" and "2026-03-10 00:00:00" must
    // give the same value.
    const QDateTime dia10(QDate(2026, 3, 10), QTime(0, 0)), dia11(QDate(2026, 3, 11), QTime(6, 30));
    const std::vector<std::array<QVariant, 3>> esperado = {
        {dia10, dia10, QStringLiteral("2026-03-10")},
        {dia10, dia10, QStringLiteral("Ana")},
        {dia11, dia10, QStringLiteral("Bruno")},
        {QStringLiteral("não é data"), QVariant(), QStringLiteral("Carla")},
    };
    p.first();
    for (const auto& linha : esperado) {
        ASSERT_FALSE(p.eof());
        // The column was declared as DATA, so this lookup also requires that field names ignore
        // case.
        EXPECT_EQ(p.value(QStringLiteral("data")), linha[0]);
        EXPECT_EQ(p.value(QStringLiteral("P_DATA")), linha[1]);
        EXPECT_EQ(p.value(QStringLiteral("PECUARISTA")), linha[2]);
        p.next();
    }
    // The pipeline must end after the fourth row, with no row added or repeated.
    EXPECT_TRUE(p.eof());
}
