// Page 1 of each layout: header, caption row, footer and the first rows, at their positions,
// fonts and alignments, read from the display list.
#include "layout_fixture.h"
#include "platform/report/format.h"
#include "platform/report/textmeasure.h"
#include "platform/data/clientdataset.h"
#include "reports/escala_abate/layouts/EscalaAbateLayouts.h"

using namespace layouttest;
using esc::report::RectOp;

namespace {

// Names the point of a text that stays fixed. The width depends on the measured characters, so a
// right-aligned or centred text has no left edge that could be written down beforehand.
enum class Anchor { Left, Right, Centre };

// Where an item's text must stand: `edge` is the left edge, the right edge or the centre of the
// text, in layout coordinates (from the printable area and the band's top).
struct Expect {
    QString item;
    QString text; // "*": any non-blank text
    Anchor anchor;
    qint64 edge;
    qint64 top;
    double size;
    bool bold = false;
    bool italic = false;
};

constexpr qint64 kHeaderTop = kMargin;                        // page header at the top margin
// The footer band is 5027 high and ends at the bottom margin: 210000 - 6350 - 5027 = 198623.
constexpr qint64 kFooterTop = 210000 - kMargin - 5027;        // page footer at the bottom margin
// This is 47096, the bottom of the caption row that checkCaptions works out, so rows start
// directly below the captions.
constexpr qint64 kFirstRow = kMargin + 40746;                 // first detail row

// Checks one item against its expectation: that it printed exactly once, then its text, horizontal
// anchor, top and font. The band's top is passed in, so the same code serves header and footer.
void checkText(const Page& page, const Expect& e, qint64 bandTop, const std::vector<esc::report::FontSpec>& fonts)
{
    SCOPED_TRACE(e.item.toStdString());
    const auto ops = page.textsOf(e.item);
    // A failed ASSERT leaves only this helper, and the caller goes on with the next item. It also
    // guards the front() below.
    ASSERT_EQ(ops.size(), 1u);
    const TextOp& t = *ops.front();
    // Used where the printed value is not fixed beforehand, such as the current time in the
    // footer.
    if (e.text == QLatin1String("*"))
        EXPECT_FALSE(t.text.trimmed().isEmpty());
    else
        EXPECT_EQ(t.text, e.text);
    // Expected edges count from the printable area while the page's texts count from the paper's
    // edge, hence the added margin.
    const qint64 x = kMargin + e.edge;
    switch (e.anchor) {
    case Anchor::Left: EXPECT_EQ(t.x.value(), x); break;
    case Anchor::Right: EXPECT_EQ((t.x + t.width).value(), x); break;
    // A tolerance of 2 absorbs rounding: a text at 100 with width 51 has its centre at 125.5,
    // which no whole number can match.
    case Anchor::Centre: EXPECT_NEAR(double(t.x.value()) + double(t.width.value()) / 2, double(x), 2.0); break;
    }
    EXPECT_EQ(t.top.value(), bandTop + e.top);
    // The text carries an index into the generator's font list, so the list passed in must come
    // from the generator that made the page.
    const auto& f = fonts.at(size_t(t.font));
    EXPECT_EQ(f.family, QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(f.size, e.size);
    EXPECT_EQ(f.bold, e.bold);
    EXPECT_EQ(f.italic, e.italic);
}

// Returns the first rectangle printed by the named item, or nullptr. The pointer leads into the
// page, so the page must be kept while it is used. Rectangles without an item are skipped.
const RectOp* rectOf(const Page& p, const QString& item)
{
    for (const RectOp& r : p.rects)
        if (r.item && r.item->name() == item)
            return &r;
    return nullptr;
}

// A column caption together with the box drawn around it. The text's edge and the box are given
// separately because the text does not touch the box: "Seq. Lote" in the purchase-order layout
// ends at 14023 in a box that ends at 16140.
struct Caption {
    QString text;
    Anchor anchor;
    qint64 edge;
    qint64 cellLeft, cellWidth;
};

// Item names are built from the position in the list: the first entry is checked against
// ppLblColuna1 and ppShpColuna1. The entries must therefore follow the column numbers without a
// gap, and one inserted in the middle shifts all that follow.
void checkCaptions(const Page& page, const std::vector<Caption>& caps, const std::vector<esc::report::FontSpec>& fonts)
{
    // The row runs from 6350 + 35719 = 42069 to 42069 + 5027 = 47096.
    const qint64 rowTop = kHeaderTop + 35719, rowBottom = rowTop + 5027;
    for (size_t i = 0; i < caps.size(); ++i) {
        const Caption& c = caps[i];
        SCOPED_TRACE(c.text.toStdString());
        const auto ops = page.textsOf(QStringLiteral("ppLblColuna%1").arg(i + 1));
        ASSERT_EQ(ops.size(), 1u);
        const TextOp& t = *ops.front();
        EXPECT_EQ(t.text, c.text);
        const qint64 x = kMargin + c.edge;
        if (c.anchor == Anchor::Left)
            EXPECT_EQ(t.x.value(), x);
        else if (c.anchor == Anchor::Right)
            EXPECT_EQ((t.x + t.width).value(), x);
        else
            EXPECT_NEAR(double(t.x.value()) + double(t.width.value()) / 2, double(x), 2.0);
        // The caption's height in the row is not pinned to one value; the text only has to lie
        // fully between the top and the bottom of the row.
        EXPECT_GE(t.top.value(), rowTop);
        EXPECT_LE((t.top + t.height).value(), rowBottom);
        EXPECT_TRUE(fonts.at(size_t(t.font)).bold);
        EXPECT_DOUBLE_EQ(fonts.at(size_t(t.font)).size, 8.0);
        const RectOp* cell = rectOf(page, QStringLiteral("ppShpColuna%1").arg(i + 1));
        // The rectangle is dereferenced next, so a missing one has to end the check here.
        ASSERT_NE(cell, nullptr);
        // Each box must fill the full height of the caption row, and its outline must be drawn.
        EXPECT_EQ(cell->rect, (esc::report::UmRect{Um(kMargin + c.cellLeft), Um(rowTop), Um(c.cellWidth), Um(5027)}));
        EXPECT_TRUE(cell->outline);
    }
}

// Ties a printed item to the data set field that must supply its text. Position and font are
// expected as in Expect, but the text is read from the data, so a change in the fixture needs no
// edit here.
struct Cell {
    QString item, field;
    Anchor anchor;
    qint64 edge, top;
    double size;
    bool bold = false;
    qint64 centredIn = 0; // a memo whose one line is centred in a box this high
};

// Items of the row that starts at `rowTop`: the first text of each shows the row's value.
void checkRow(const Page& page, const std::vector<Cell>& cells, qint64 rowTop, esc::data::ClientDataSet& ds, int row,
              const Generator& g)
{
    const std::vector<esc::report::FontSpec> fonts = g.fonts();
    // Row numbers start at 0. Moving the cursor does not disturb the pages, which are already
    // generated, but the data set stays on this row afterwards.
    ds.moveTo(row);
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.item.toStdString());
        std::vector<const TextOp*> ops;
        // The item prints once for every row, so texts above this row are cut off and the search
        // ends 20000 further down. Later rows may still fall inside that window; the loop below
        // sorts them out.
        for (const TextOp* t : page.textsOf(c.item))
            if (t->top.value() >= rowTop + c.top && t->top.value() < rowTop + c.top + 20000)
                ops.push_back(t);
        ASSERT_FALSE(ops.empty());
        const TextOp& t = *ops.front();
        // The row's own lines follow each other at the line height; the next row's do not.
        QString shown = t.text;
        // Follows a wrapped memo from line to line. With a height of 2500 and texts at 1000, 3500,
        // 6000 and 9000, the first three join into one value. The last breaks the spacing and
        // belongs to another row.
        qint64 lastTop = t.top.value();
        int lines = 1;
        for (size_t k = 1; k < ops.size(); ++k)
            if (ops[k]->top.value() == lastTop + t.height.value()) {
                shown += QStringLiteral(" ") + ops[k]->text;
                lastTop = ops[k]->top.value();
                ++lines;
            }
        qint64 top = rowTop + c.top;
        // A single line stands in the middle of its box: with a height of 2575 in a box of 3175 it
        // moves down by (3175 - 2575) / 2 = 300. A memo of two or more lines starts at its normal
        // top.
        if (c.centredIn > 0 && lines == 1)
            top += ((Um(c.centredIn) - g.measurer().textHeight(t.font)) / 2).value();
        if (t.top.value() != top)
            ADD_FAILURE() << "first line at " << t.top.value() << ", expected " << top;
        // The field goes through displayText so that numbers and dates are compared in display
        // form. simplified() then turns line breaks and repeated blanks into single blanks,
        // matching the lines joined above.
        const QString value = esc::report::displayText(ds.fieldByName(c.field).value(), {});
        EXPECT_EQ(shown, value.simplified());
        const qint64 x = kMargin + c.edge;
        if (c.anchor == Anchor::Left)
            EXPECT_EQ(t.x.value(), x);
        else if (c.anchor == Anchor::Right)
            EXPECT_EQ((t.x + t.width).value(), x);
        else
            EXPECT_NEAR(double(t.x.value()) + double(t.width.value()) / 2, double(x), 2.0);
        EXPECT_DOUBLE_EQ(fonts.at(size_t(t.font)).size, c.size);
        EXPECT_EQ(fonts.at(size_t(t.font)).bold, c.bold);
    }
}

// Both layouts share texts, positions and fonts in the header, so only the item names that differ
// are passed in. Captions on the left end at 34396 and their values begin at 35983, which leaves a
// gap of 1587 between them.
std::vector<Expect> header(const QString& title, const QString& linha, const QString& data, const QString& ordenar,
                           const QString& deduzindo, const QString& sif)
{
    // These texts hold only for the fixture's unchanged data and day, and the returns caption only
    // when the caller has switched descontarDevolucoes on before the run.
    return {
        {title, QStringLiteral("Escala de Abate - Aberta"), Anchor::Right, 281782, 11113, 16, true},
        {QStringLiteral("ppLblLinhaProducao"), QStringLiteral("Linha Produção:"), Anchor::Right, 34396, 19315, 8, true},
        {linha, QStringLiteral("<Todas>"), Anchor::Left, 35983, 19315, 8},
        {QStringLiteral("ppLblDataAbate"), QStringLiteral("Data do Abate:"), Anchor::Right, 34396, 23283, 8, true},
        {data, QStringLiteral("10/03/2026"), Anchor::Left, 35983, 23283, 8},
        {QStringLiteral("ppLblCurralOrdenado"), QStringLiteral("Curral Ordenado Por:"), Anchor::Right, 34396, 27252, 8, true},
        {ordenar, QStringLiteral("Sequência"), Anchor::Left, 35983, 27252, 8},
        {deduzindo, QStringLiteral("Deduzindo Devoluções"), Anchor::Left, 35983, 31221, 8, true},
        {sif, QStringLiteral("*"), Anchor::Right, 270405, 31485, 8, false, true},
        {QStringLiteral("ppLblCodigo"), QStringLiteral("R02"), Anchor::Right, 282544, 30692, 11, true},
    };
}

// As with the header, only the differing names are parameters. The page number is fixed at "1", so
// the list fits the first page alone.
std::vector<Expect> footer(const QString& emissao, const QString& agora, const QString& usuario, const QString& pagina)
{
    // The emission caption is expected because the run uses line company 1, whose parameters print
    // it.
    return {
        {QStringLiteral("ppLblFabricante"), QStringLiteral("KORDAVEN Software"), Anchor::Left, 0, 529, 8},
        {QStringLiteral("ppLabel14"), QStringLiteral("Usuário:"), Anchor::Left, 106627, 529, 8},
        {usuario, QStringLiteral("ESCALA"), Anchor::Left, 118269, 529, 8},
        {emissao, QStringLiteral("Emissão:"), Anchor::Left, 222780, 529, 8},
        {agora, QStringLiteral("*"), Anchor::Left, 238655, 529, 8},
        {QStringLiteral("ppLabel30"), QStringLiteral("Pag.:"), Anchor::Left, 271992, 529, 8},
        {pagina, QStringLiteral("1"), Anchor::Left, 280988, 529, 8},
    };
}

} // namespace

// Compares page one with fixed positions from top to bottom: header, footer, captions, then rows.
// Everything is read from the finished page, so no data step may run between generation and the
// row checks, which still read rep->cds_Relatorio.
TEST_F(LayoutTest, PurchaseOrderLayoutPageOne)
{
    // The header list expects the returns caption, which prints only with this option on.
    options.descontarDevolucoes = true;
    Generator& g = runAndGenerate();
    ASSERT_GE(g.pageCount(), 1);
    const auto pHeld = g.page(0);
    const Page& p = *pHeld;
    for (const Expect& e : header(QStringLiteral("ppLblTituloRelatorio"), QStringLiteral("ppDBText6"),
                                  QStringLiteral("ppDBText10"), QStringLiteral("ppDBTextOrdenar"),
                                  QStringLiteral("ppLblDeduzindoDevolucoes"), QStringLiteral("ppDBText1")))
        checkText(p, e, kHeaderTop, g.fonts());
    // Footer texts stand 529 below the band's top, at 198623 + 529 = 199152.
    for (const Expect& e : footer(QStringLiteral("ppLabel29"), QStringLiteral("ppSystemVariable4"),
                                  QStringLiteral("ppDBText24"), QStringLiteral("ppSystemVariable3")))
        checkText(p, e, kFooterTop, g.fonts());

    // Centred captions are given as the box's left edge plus half its width: 244475 + 19579 / 2 is
    // 254264 after whole-number division. The lost half is covered by the tolerance in
    // checkCaptions.
    checkCaptions(p, {{QStringLiteral("Seq. Lote"), Anchor::Right, 14023, 0, 16140},
                      {QStringLiteral("O.C"), Anchor::Right, 27244, 15868, 16933},
                      {QStringLiteral("Curral"), Anchor::Left, 33326, 32533, 23825},
                      {QStringLiteral("Pecuarista"), Anchor::Left, 56608, 56081, 60452},
                      {QStringLiteral("Propriedade Rural"), Anchor::Left, 116943, 116152, 56092},
                      {QStringLiteral("Cidade"), Anchor::Left, 172772, 171979, 49784},
                      {QStringLiteral("Macho"), Anchor::Right, 232304, 221457, 11642},
                      {QStringLiteral("Fêmea"), Anchor::Right, 243946, 232834, 11906},
                      {QStringLiteral("Habilitação"), Anchor::Centre, 244475 + 19579 / 2, 244475, 19579},
                      {QStringLiteral("Sequência"), Anchor::Centre, 263790 + 20638 / 2, 263790, 20638}},
                  g.fonts());

    // The middle row of the first block (three rows) carries the lot's data.
    const std::vector<Cell> lotCells = {
        {QStringLiteral("ppDBText4"), QStringLiteral("SEQUENCIA"), Anchor::Right, 4230 + 9790, 529, 7, true},
        {QStringLiteral("ppDBText2"), QStringLiteral("ORDEM_COMPRA"), Anchor::Right, 17193 + 14288, 529, 7, true},
        {QStringLiteral("ppDBMemo1"), QStringLiteral("CURRAL"), Anchor::Centre, 33327 + 22098 / 2, 265, 6, false, 3175},
        {QStringLiteral("ppDBText17"), QStringLiteral("PECUARISTA"), Anchor::Left, 56343, 265, 6},
        {QStringLiteral("ppDBText27"), QStringLiteral("PROPRIEDADE_RURAL"), Anchor::Left, 116943, 265, 6},
        {QStringLiteral("ppDBText18"), QStringLiteral("PROCEDENCIA"), Anchor::Left, 172507, 265, 6},
        {QStringLiteral("ppDBText19"), QStringLiteral("QUANTIDADE_MACHO"), Anchor::Centre, 221986 + 10319 / 2, 265, 7},
        {QStringLiteral("ppDBText22"), QStringLiteral("QUANTIDADE_FEMEA"), Anchor::Centre, 234421 + 9525 / 2, 265, 7},
        {QStringLiteral("ppDBText3"), QStringLiteral("SIGLA"), Anchor::Centre, 246857 + 14552 / 2, 265, 7},
        {QStringLiteral("ppDBText7"), QStringLiteral("FAIXA_SEQUENCIA"), Anchor::Right, 265113 + 17198, 265, 7},
    };
    // Rows are 4763 apart in this layout, so row 1 starts at 47096 + 4763 = 51859. The check after
    // this one picks cells 6 to 8 of the list by position, so adding or removing a cell before
    // them changes which ones it covers.
    checkRow(p, lotCells, kFirstRow + 4763, rep->cds_Relatorio, 1, g);
    // Head counts and destination on the first row too.
    checkRow(p, {lotCells.begin() + 6, lotCells.begin() + 9}, kFirstRow, rep->cds_Relatorio, 0, g);
}

// The same walk over page one for the other layout. The shared header and footer lists are reused
// with this layout's item names, while captions and cells have lists of their own.
TEST_F(LayoutTest, TransitGuideLayoutPageOne)
{
    options.descontarDevolucoes = true;
    // Has to be set before the run, which picks the layout from it.
    options.gta = true;
    Generator& g = runAndGenerate();
    ASSERT_GE(g.pageCount(), 1);
    const auto pHeld = g.page(0);
    const Page& p = *pHeld;
    for (const Expect& e : header(QStringLiteral("ppLblTituloRelatorio2"), QStringLiteral("ppDBText5"),
                                  QStringLiteral("ppDBText12"), QStringLiteral("ppDBText14"),
                                  QStringLiteral("ppLblDeduzindoDevolucoes2"), QStringLiteral("ppDBText13")))
        checkText(p, e, kHeaderTop, g.fonts());
    for (const Expect& e : footer(QStringLiteral("pplblDataEmissao2"), QStringLiteral("ppSystemVariableDataEmissao2"),
                                  QStringLiteral("ppDBText30"), QStringLiteral("ppSystemVariable1")))
        checkText(p, e, kFooterTop, g.fonts());

    // Some centres are written as the mean of two edges: (21433 + 44714) / 2 gives 33073. The
    // order-number column is absent here and a species column is added, so the column numbers
    // differ from the other layout's.
    checkCaptions(p, {{QStringLiteral("Seq. Lote"), Anchor::Right, 17462, 0, 20373},
                      {QStringLiteral("GTA"), Anchor::Centre, (21433 + 44714) / 2, 20108, 26204},
                      {QStringLiteral("Curral"), Anchor::Centre, (46576 + 69331) / 2, 46048, 23813},
                      {QStringLiteral("Pecuarista"), Anchor::Left, 70388, 69321, 48683},
                      {QStringLiteral("Propriedade Rural"), Anchor::Left, 118798, 117740, 41519},
                      {QStringLiteral("Cidade"), Anchor::Left, 160582, 158994, 43656},
                      {QStringLiteral("Espécie"), Anchor::Left, 203200, 202472, 19276},
                      {QStringLiteral("Macho"), Anchor::Right, 232304, 221457, 11642},
                      {QStringLiteral("Fêmea"), Anchor::Right, 243946, 232834, 11906},
                      {QStringLiteral("Habilitação"), Anchor::Centre, 244475 + 19579 / 2, 244475, 19579},
                      {QStringLiteral("Sequência"), Anchor::Centre, 263790 + 20638 / 2, 263790, 20638}},
                  g.fonts());
    // checkCaptions looks only at the columns it is given, so a surplus twelfth one would go
    // unnoticed without this line.
    EXPECT_EQ(p.textOf(QStringLiteral("ppLblColuna12")), QString()); // eleven columns, no "O.C"
    // In the purchase-order layout this item prints ORDEM_COMPRA; here it must not appear on any
    // page.
    EXPECT_TRUE(allTexts(QStringLiteral("ppDBText2")).isEmpty());

    // The count of males is left out of this list and checked on its own below, because its line
    // is centred in a box.
    const std::vector<Cell> lotCells = {
        {QStringLiteral("ppDBText29"), QStringLiteral("SEQUENCIA"), Anchor::Right, 2646 + 14817, 529, 7, true},
        {QStringLiteral("ppDBMemo3"), QStringLiteral("GTA"), Anchor::Centre, 21687 + 22978 / 2, 265, 7, true},
        {QStringLiteral("ppDBMemo4"), QStringLiteral("PECUARISTA"), Anchor::Left, 70645, 265, 7, true},
        {QStringLiteral("ppDBMemo5"), QStringLiteral("PROPRIEDADE_RURAL"), Anchor::Left, 118799, 265, 7, true},
        {QStringLiteral("ppDBMemo6"), QStringLiteral("PROCEDENCIA"), Anchor::Left, 160584, 265, 7, true},
        {QStringLiteral("ppDBMemo7"), QStringLiteral("ESPECIE"), Anchor::Left, 203264, 265, 7, true},
        {QStringLiteral("ppDBText21"), QStringLiteral("QUANTIDADE_FEMEA"), Anchor::Centre, 234421 + 9525 / 2, 265, 7},
        {QStringLiteral("ppDBText26"), QStringLiteral("SIGLA"), Anchor::Centre, 246857 + 14552 / 2, 265, 7},
        {QStringLiteral("ppDBText28"), QStringLiteral("FAIXA_SEQUENCIA"), Anchor::Right, 265113 + 17198, 265, 7},
    };
    // Rows are 3704 apart here instead of 4763, so the second starts at 47096 + 3704 = 50800.
    const qint64 row2 = kFirstRow + 3704;
    checkRow(p, lotCells, row2, rep->cds_Relatorio, 1, g);

    // "Macho" is centred vertically in its 3.175 mm box.
    const auto machos = p.textsOf(QStringLiteral("ppDBText16"));
    ASSERT_FALSE(machos.empty());
    const TextOp& m = *machos.front();
    // The first text belongs to the first row, hence kFirstRow and not row2. With a text height of
    // 2575 the top would be 47096 + 265 + 300 = 47661.
    EXPECT_EQ(m.top.value(), kFirstRow + 265 + (3175 - m.height.value()) / 2);
    // The box's centre is 6350 + 221986 + 5159 = 233495 from the paper's left edge.
    EXPECT_NEAR(double(m.x.value()) + double(m.width.value()) / 2, double(kMargin + 221986 + 10319 / 2), 2.0);
}

// Nothing is run or generated here. The names are looked up in the two layouts as they stand right
// after the report core is built.
TEST_F(LayoutTest, BandsAndChildReportsCarryTheirComponentNames)
{
    struct Case { const char* report; const char* band; };
    for (const Case& c : {Case{"ppRelatorio", "ppHeaderBand2"}, Case{"ppRelatorio", "ppGroupHeaderBand1"},
                          Case{"ppRelatorio", "ppGroupFooterBand1"}, Case{"ppRelatorio", "ppDetailBand3"},
                          Case{"ppRelatorio", "ppFooterBand2"}, Case{"ppRelatorio", "ppSummaryBand3"},
                          Case{"ppRelatorio", "ppSummaryBand4"}, Case{"ppRelatorioGTA", "ppHeaderBand1"},
                          Case{"ppRelatorioGTA", "ppGroupHeaderBand2"}, Case{"ppRelatorioGTA", "ppGroupFooterBand2"},
                          Case{"ppRelatorioGTA", "ppDetailBand1"}, Case{"ppRelatorioGTA", "ppSummaryBand2"}}) {
        // The names are compared as QString because == on two const char pointers would compare
        // addresses, not characters.
        Report& r = QString::fromLatin1(c.report) == QLatin1String("ppRelatorio") ? rep->ppRelatorio : rep->ppRelatorioGTA;
        EXPECT_NE(r.findBand(QString::fromLatin1(c.band)), nullptr) << c.report << " " << c.band;
    }
    // A subreport item and the report inside it have separate names, and both are pinned: the item
    // by the lookup, the child by the comparison.
    EXPECT_EQ(rep->ppRelatorio.item<esc::report::SubReport>(QStringLiteral("ppSubReport2")).childReport().name(),
              QStringLiteral("ppChildReport2"));
    EXPECT_EQ(rep->ppRelatorioGTA.item<esc::report::SubReport>(QStringLiteral("ppSubReport1")).childReport().name(),
              QStringLiteral("ppChildReport1"));
    // The section of changes stands in the legend's summary band of either layout, hidden as designed.
    for (auto [r, legendSummary] : {std::pair{&rep->ppRelatorio, QStringLiteral("ppSummaryBand4")},
                                    std::pair{&rep->ppRelatorioGTA, QStringLiteral("ppSummaryBand2")}}) {
        auto& section = r->item<esc::report::SubReport>(QStringLiteral("ppSubReportAlteracoes"));
        // Compares band pointers, so it must be the very same band and not just one of equal name.
        // The loop above already requires both summary bands to exist, so two null pointers cannot
        // pass unnoticed.
        EXPECT_EQ(section.band(), r->findBand(legendSummary));
        EXPECT_EQ(section.childReport().name(), QStringLiteral("ppChildReportAlteracoes"));
        // The section and its label are both hidden before any run, so neither prints unless
        // something switches it on.
        EXPECT_FALSE(section.visible);
        EXPECT_FALSE(r->item<esc::report::Label>(QStringLiteral("ppLblAlteracao")).visible);
    }
}
