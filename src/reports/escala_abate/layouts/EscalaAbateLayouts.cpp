/*
 * Holds the measured geometry and the component names of the two schedule layouts as plain data
 * and hands each set to the shared builders. The make functions each fill one LayoutNames,
 * GridSpec or SummarySpec, and the ppRelatorio accessors keep the result in a function-local
 * static. buildPpRelatorio and buildPpRelatorioGTA choose the three sets of their layout and pass
 * them, with the caller's pipelines, to build, which assembles the report. Caption cells, row
 * rules and totals rules are separate numbers that have to agree, so a column that moves must be
 * changed in each of them.
 */
#include "reports/escala_abate/layouts/EscalaAbateLayouts.h"

namespace esc::reports::layouts {

using namespace esc::report;

namespace {

// Caption text boxes: between two edges, from a left edge to the end of the cell, or the cell.
struct CaptionBox {
    HAlign align;
    // A negative left stands for the whole cell. Zero is a real position, used by the first column
    // of the purchase-order grid.
    Um left, right; // right == 0: up to the end of the cell
};
CaptionBox between(HAlign a, Um l, Um r) { return {a, l, r}; }
CaptionBox from(Um l) { return {HAlign::Left, l, Um(0)}; }
// With left at -1, column() copies the cell's own edges and does not read the right one.
CaptionBox centred() { return {HAlign::Center, Um(-1), Um(0)}; }

// Filled by position in braces, so the order of the members is part of each column entry: after
// memo come left, top, width and height. These four share one type, so a swapped pair would still
// compile.
struct DetailItem {
    QString field, name;
    bool memo;
    Um left, top, width, height;
    double size;
    bool bold;
    HAlign align;
};

// Flattens caption box, cell and item into one ColumnSpec. The item's values are copied, so the
// braced temporary at the call may end with it. suppressRepeated and centerVertically keep their
// false defaults; a grid that wants them sets them on columns.back() straight after the push.
ColumnSpec column(const QString& caption, CaptionBox box, Um cellLeft, Um cellWidth, const DetailItem& it)
{
    ColumnSpec c;
    c.caption = caption;
    c.captionAlign = box.align;
    c.cellLeft = cellLeft;
    c.cellWidth = cellWidth;
    // Tested with < so that a box starting at 0 keeps its own edges: "Seq. Lote" with between(R,
    // 0, 14023) stays 14023 wide inside its cell of 16140.
    if (box.left < Um(0)) {
        c.captionLeft = cellLeft;
        c.captionWidth = cellWidth;
    } else {
        c.captionLeft = box.left;
        // Turns the right edge into a width. "Curral" is from(33326) in a cell at 32533 of width
        // 23825, so it ends at 32533 + 23825 = 56358 and gets 56358 - 33326 = 23032.
        c.captionWidth = (box.right > Um(0) ? box.right : cellLeft + cellWidth) - box.left;
    }
    c.field = it.field;
    c.item = it.name;
    c.memo = it.memo;
    c.itemLeft = it.left;
    c.itemTop = it.top;
    c.itemWidth = it.width;
    c.itemHeight = it.height;
    c.fontSize = it.size;
    c.bold = it.bold;
    c.align = it.align;
    return c;
}

constexpr HAlign L = HAlign::Left, R = HAlign::Right, C = HAlign::Center;

// The head counts, destination and range columns are the same in both grids.
void addCountColumns(GridSpec& g, const QString& macho, const QString& femea, const QString& sigla,
                     const QString& faixa, bool machoCentredVertically)
{
    // These positions are absolute, so the columns pushed before them must end near 221457 in
    // either grid. The items' bottom, 265 + 3175 = 3440, fits the lower row of 3704 as well as the
    // one of 4763.
    g.columns.push_back(column(QStringLiteral("Macho"), between(R, 222250_um, 232304_um), 221457_um, 11642_um,
                               {QStringLiteral("QUANTIDADE_MACHO"), macho, false, 221986_um, 265_um, 10319_um, 3175_um, 7, false, C}));
    // Meant for Macho alone, so it has to run before the next push, after which back() is Fêmea.
    g.columns.back().centerVertically = machoCentredVertically;
    g.columns.push_back(column(QStringLiteral("Fêmea"), between(R, 233892_um, 243946_um), 232834_um, 11906_um,
                               {QStringLiteral("QUANTIDADE_FEMEA"), femea, false, 234421_um, 265_um, 9525_um, 3175_um, 7, false, C}));
    g.columns.push_back(column(QStringLiteral("Habilitação"), centred(), 244475_um, 19579_um,
                               {QStringLiteral("SIGLA"), sigla, false, 246857_um, 265_um, 14552_um, 3175_um, 7, false, C}));
    g.columns.push_back(column(QStringLiteral("Sequência"), centred(), 263790_um, 20638_um,
                               {QStringLiteral("FAIXA_SEQUENCIA"), faixa, false, 265113_um, 265_um, 17198_um, 3175_um, 7, false, R}));
}

// Neighbouring caption cells overlap by about one line weight, so that their outlines fall on each
// other: the first ends at 16140 and the second starts at 15868. Curral is the one column here
// that wraps.
GridSpec makeGrid()
{
    GridSpec g;
    g.detailHeight = 4763_um;
    g.columns.push_back(column(QStringLiteral("Seq. Lote"), between(R, 0_um, 14023_um), 0_um, 16140_um,
                               {QStringLiteral("SEQUENCIA"), QStringLiteral("ppDBText4"), false, 4230_um, 529_um, 9790_um, 2910_um, 7, true, R}));
    g.columns.back().suppressRepeated = true;
    g.columns.push_back(column(QStringLiteral("O.C"), between(R, 17190_um, 27244_um), 15868_um, 16933_um,
                               {QStringLiteral("ORDEM_COMPRA"), QStringLiteral("ppDBText2"), false, 17193_um, 529_um, 14288_um, 2910_um, 7, true, R}));
    g.columns.push_back(column(QStringLiteral("Curral"), from(33326_um), 32533_um, 23825_um,
                               {QStringLiteral("CURRAL"), QStringLiteral("ppDBMemo1"), true, 33327_um, 265_um, 22098_um, 3175_um, 6, false, C}));
    // A pens list of one line sits in the middle of its cell, as the rest of the row does; a longer
    // one grows the row from the top.
    g.columns.back().centerVertically = true;
    g.columns.push_back(column(QStringLiteral("Pecuarista"), from(56608_um), 56081_um, 60452_um,
                               {QStringLiteral("PECUARISTA"), QStringLiteral("ppDBText17"), false, 56343_um, 265_um, 58420_um, 3175_um, 6, false, L}));
    g.columns.push_back(column(QStringLiteral("Propriedade Rural"), from(116943_um), 116152_um, 56092_um,
                               {QStringLiteral("PROPRIEDADE_RURAL"), QStringLiteral("ppDBText27"), false, 116943_um, 265_um, 54504_um, 3175_um, 6, false, L}));
    g.columns.push_back(column(QStringLiteral("Cidade"), from(172772_um), 171979_um, 49784_um,
                               {QStringLiteral("PROCEDENCIA"), QStringLiteral("ppDBText18"), false, 172507_um, 265_um, 47244_um, 3175_um, 6, false, L}));
    addCountColumns(g, QStringLiteral("ppDBText19"), QStringLiteral("ppDBText22"), QStringLiteral("ppDBText3"),
                    QStringLiteral("ppDBText7"), false);
    // The left edges of the caption cells, repeated by hand to within 2 micrometres (116150
    // against 116152). Nothing derives them from the columns, so a cell moved without its rule no
    // longer lines up with the rows below it.
    for (Um x : {0_um, 15868_um, 32533_um, 56081_um, 116150_um, 171979_um, 221457_um, 232834_um, 244475_um, 263790_um})
        g.rules.push_back({x, true});
    // The end of the last caption cell, 263790 + 20638 = 284428, which lies slightly past
    // kFullWidth.
    g.rightRuleEnd = 284428_um;
    return g;
}

// Rows are designed lower than in the other grid, 3704 against 4763, and rely on growing: the six
// columns from GTA to Espécie are memos. Their designed bottom, 265 + 3143 = 3408, still lies
// inside the row.
GridSpec makeGridGTA()
{
    GridSpec g;
    g.detailHeight = 3704_um;
    g.columns.push_back(column(QStringLiteral("Seq. Lote"), between(R, 2910_um, 17462_um), 0_um, 20373_um,
                               {QStringLiteral("SEQUENCIA"), QStringLiteral("ppDBText29"), false, 2646_um, 529_um, 14817_um, 2910_um, 7, true, R}));
    g.columns.back().suppressRepeated = true;
    g.columns.push_back(column(QStringLiteral("GTA"), between(C, 21433_um, 44714_um), 20108_um, 26204_um,
                               {QStringLiteral("GTA"), QStringLiteral("ppDBMemo3"), true, 21687_um, 265_um, 22978_um, 3143_um, 7, true, C}));
    g.columns.push_back(column(QStringLiteral("Curral"), between(C, 46576_um, 69331_um), 46048_um, 23813_um,
                               {QStringLiteral("CURRAL"), QStringLiteral("ppDBMemo2"), true, 47358_um, 265_um, 21123_um, 3143_um, 7, true, C}));
    g.columns.push_back(column(QStringLiteral("Pecuarista"), from(70388_um), 69321_um, 48683_um,
                               {QStringLiteral("PECUARISTA"), QStringLiteral("ppDBMemo4"), true, 70645_um, 265_um, 45768_um, 3143_um, 7, true, L}));
    g.columns.push_back(column(QStringLiteral("Propriedade Rural"), from(118798_um), 117740_um, 41519_um,
                               {QStringLiteral("PROPRIEDADE_RURAL"), QStringLiteral("ppDBMemo5"), true, 118799_um, 265_um, 39934_um, 3143_um, 7, true, L}));
    g.columns.push_back(column(QStringLiteral("Cidade"), from(160582_um), 158994_um, 43656_um,
                               {QStringLiteral("PROCEDENCIA"), QStringLiteral("ppDBMemo6"), true, 160584_um, 265_um, 40998_um, 3143_um, 7, true, L}));
    g.columns.push_back(column(QStringLiteral("Espécie"), from(203200_um), 202472_um, 19276_um,
                               {QStringLiteral("ESPECIE"), QStringLiteral("ppDBMemo7"), true, 203264_um, 265_um, 17413_um, 3143_um, 7, true, L}));
    addCountColumns(g, QStringLiteral("ppDBText16"), QStringLiteral("ppDBText21"), QStringLiteral("ppDBText26"),
                    QStringLiteral("ppDBText28"), true);
    for (Um x : {0_um, 20108_um, 46048_um, 69596_um, 117740_um, 159259_um, 202471_um, 221457_um, 232834_um, 244475_um, 263790_um})
        g.rules.push_back({x, x != 20108_um}); // the rule left of "GTA" is not drawn on a continuation
    g.rightRuleEnd = 284428_um;
    return g;
}

// The observations and signature positions belong to the legend's summary band, not to the
// report's much lower one. The signature block ends at 49506 + 17786 = 67292, inside
// legendSummaryHeight; a block moved down needs that height raised with it.
SummarySpec makeSummary()
{
    SummarySpec s;
    s.summaryHeight = 12700_um;
    s.totalsLineTop = 5027_um;
    // Four of the grid's rule positions. With no rule between 0 and 221457 the text columns form
    // one wide cell, and the two head counts keep a box each.
    s.totalsRules = {0_um, 221457_um, 232834_um, 244475_um};
    s.legendSummaryHeight = 69850_um;
    s.obsTop = 11536_um;
    s.obsBarTop = 11531_um;
    s.obsCaptionTop = 12190_um;
    s.obsMemoTop = 17562_um;
    // Comes to 36105. The first term repeats obsTop as a literal, so a new obsTop has to be
    // entered here too.
    s.obsBottomLineEnd = 11536_um + 24569_um;
    s.assLeft = 72_um;
    s.assTop = 49506_um;
    s.assWidth = 141111_um;
    s.assHeight = 17786_um;
    // The caption box is centred on the line: their midpoints are 70776 and about 70761. Both
    // start at the same top, 61820.
    s.assLineLeft = 29898_um;
    s.assLineRight = 111654_um;
    s.assLineTop = 61820_um;
    s.assCaptionLeft = 53446_um;
    s.assCaptionRight = 88075_um;
    s.assCaptionTop = 61820_um;
    return s;
}

// The transit-guide layout's summary stands a little lower and its signature block is narrower.
SummarySpec makeSummaryGTA()
{
    // Each member is set again below, so none of the copied figures remains. A member added to
    // SummarySpec and filled only in makeSummary would be inherited here without notice.
    SummarySpec s = makeSummary();
    s.summaryHeight = 13229_um;
    s.totalsLineTop = 5035_um;
    s.totalsRules = {0_um, 221458_um, 232835_um, 244475_um};
    s.legendSummaryHeight = 67469_um;
    // The four tops of the observations block sit 1766 lower than in the other layout (11536
    // becomes 13302), which keeps bar, caption and memo at the same distances from one another.
    s.obsTop = 13302_um;
    s.obsBarTop = 13297_um;
    s.obsCaptionTop = 13956_um;
    s.obsMemoTop = 19328_um;
    s.obsBottomLineEnd = 37219_um;
    s.assLeft = 0_um;
    s.assTop = 49740_um;
    s.assWidth = 147109_um;
    s.assHeight = 17198_um;
    // Line and caption both stand 2117 further left than in the other layout and keep their
    // widths, 81756 and 34629.
    s.assLineLeft = 27781_um;
    s.assLineRight = 109537_um;
    s.assLineTop = 62842_um;
    s.assCaptionLeft = 51329_um;
    s.assCaptionRight = 85958_um;
    s.assCaptionTop = 62842_um;
    return s;
}

// Fills each member of LayoutNames; one left out would compile and give an empty name. No name
// here is used in makeNamesGTA or by an item of this layout's grid, and a new one should keep to
// that.
LayoutNames makeNames()
{
    LayoutNames n;
    n.headerBand = QStringLiteral("ppHeaderBand2");
    n.detailBand = QStringLiteral("ppDetailBand3");
    n.footerBand = QStringLiteral("ppFooterBand2");
    n.summaryBand = QStringLiteral("ppSummaryBand3");
    n.group = QStringLiteral("ppGroup1");
    n.groupHeaderBand = QStringLiteral("ppGroupHeaderBand1");
    n.groupFooterBand = QStringLiteral("ppGroupFooterBand1");
    n.image = QStringLiteral("ppImage1");
    n.title = QStringLiteral("ppLblTituloRelatorio");
    n.deduzindo = QStringLiteral("ppLblDeduzindoDevolucoes");
    n.dbLinha = QStringLiteral("ppDBText6");
    n.dbData = QStringLiteral("ppDBText10");
    n.dbOrdenar = QStringLiteral("ppDBTextOrdenar");
    n.dbSif = QStringLiteral("ppDBText1");
    n.lblEmissao = QStringLiteral("ppLabel29");
    n.sysEmissao = QStringLiteral("ppSystemVariable4");
    n.dbUsuario = QStringLiteral("ppDBText24");
    n.sysPagina = QStringLiteral("ppSystemVariable3");
    n.calcMacho = QStringLiteral("ppDBCalc3");
    n.calcFemea = QStringLiteral("ppDBCalc1");
    n.subReport = QStringLiteral("ppSubReport2");
    n.childReport = QStringLiteral("ppChildReport2");
    n.legendTitleBand = QStringLiteral("ppTitleBand2");
    n.legendDetailBand = QStringLiteral("ppDetailBand4");
    n.legendSummaryBand = QStringLiteral("ppSummaryBand4");
    n.calcLegenda = QStringLiteral("ppDBCalc2");
    n.regionObs = QStringLiteral("ppRegion1");
    n.memoObs = QStringLiteral("ppMmObservacao");
    n.regionAss = QStringLiteral("ppRegion2");
    n.lblAss = QStringLiteral("ppLabelAssinatura1");
    n.lineAss = QStringLiteral("ppLineAssinatura1");
    return n;
}

// The numbers follow no common pattern: ppSummaryBand1 is the report's band and ppSummaryBand2 the
// legend's, where the other layout has 3 and 4. Code that looks up a component should read its
// name from this set instead of deriving it.
LayoutNames makeNamesGTA()
{
    LayoutNames n;
    n.headerBand = QStringLiteral("ppHeaderBand1");
    n.detailBand = QStringLiteral("ppDetailBand1");
    n.footerBand = QStringLiteral("ppFooterBand1");
    n.summaryBand = QStringLiteral("ppSummaryBand1");
    n.group = QStringLiteral("ppGroup2");
    n.groupHeaderBand = QStringLiteral("ppGroupHeaderBand2");
    n.groupFooterBand = QStringLiteral("ppGroupFooterBand2");
    n.image = QStringLiteral("ppImage2");
    n.title = QStringLiteral("ppLblTituloRelatorio2");
    n.deduzindo = QStringLiteral("ppLblDeduzindoDevolucoes2");
    n.dbLinha = QStringLiteral("ppDBText5");
    n.dbData = QStringLiteral("ppDBText12");
    n.dbOrdenar = QStringLiteral("ppDBText14");
    n.dbSif = QStringLiteral("ppDBText13");
    n.lblEmissao = QStringLiteral("pplblDataEmissao2");
    n.sysEmissao = QStringLiteral("ppSystemVariableDataEmissao2");
    n.dbUsuario = QStringLiteral("ppDBText30");
    n.sysPagina = QStringLiteral("ppSystemVariable1");
    n.calcMacho = QStringLiteral("ppDBCalc4");
    n.calcFemea = QStringLiteral("ppDBCalc6");
    n.subReport = QStringLiteral("ppSubReport1");
    n.childReport = QStringLiteral("ppChildReport1");
    n.legendTitleBand = QStringLiteral("ppTitleBand1");
    n.legendDetailBand = QStringLiteral("ppDetailBand2");
    n.legendSummaryBand = QStringLiteral("ppSummaryBand2");
    n.calcLegenda = QStringLiteral("ppDBCalc5");
    n.regionObs = QStringLiteral("ppRegion3");
    n.memoObs = QStringLiteral("ppMmObservacaoGTA");
    n.regionAss = QStringLiteral("ppRegion4");
    n.lblAss = QStringLiteral("ppLabelAssinatura2");
    n.lineAss = QStringLiteral("ppLineAssinatura2");
    return n;
}

// The page is set up and the schedule attached before the bands are built. legend and removed go
// only to buildSummary; the grid goes there as well as to the header and the detail, so the
// removed lots print in the same columns as the rows.
void build(Report& r, const LayoutNames& n, const GridSpec& grid, const SummarySpec& summary, Pipeline* schedule,
           Pipeline* legend, Pipeline* removed)
{
    setupPage(r);
    r.setPipeline(schedule);
    buildPageHeader(r, n, grid);
    buildDetail(r, n, grid);
    buildSummary(r, n, summary, legend, grid, removed);
    buildPageFooter(r, n);
}

} // namespace

// The static is initialised once, on the first call, even if threads arrive together, and the
// reference stays valid until the program ends. The accessors below work the same way.
const LayoutNames& ppRelatorioNames()
{
    static const LayoutNames n = makeNames();
    return n;
}

const LayoutNames& ppRelatorioGTANames()
{
    static const LayoutNames n = makeNamesGTA();
    return n;
}

const GridSpec& ppRelatorioGrid()
{
    static const GridSpec g = makeGrid();
    return g;
}

const GridSpec& ppRelatorioGTAGrid()
{
    static const GridSpec g = makeGridGTA();
    return g;
}

const SummarySpec& ppRelatorioSummary()
{
    static const SummarySpec s = makeSummary();
    return s;
}

const SummarySpec& ppRelatorioGTASummary()
{
    static const SummarySpec s = makeSummaryGTA();
    return s;
}

// Names, grid and summary must come from the same layout, since their positions are matched to
// each other. removed is passed on as given, and is null when the caller leaves it out.
void buildPpRelatorio(Report& r, Pipeline* schedule, Pipeline* legend, Pipeline* removed)
{
    build(r, ppRelatorioNames(), ppRelatorioGrid(), ppRelatorioSummary(), schedule, legend, removed);
}

void buildPpRelatorioGTA(Report& r, Pipeline* schedule, Pipeline* legend, Pipeline* removed)
{
    build(r, ppRelatorioGTANames(), ppRelatorioGTAGrid(), ppRelatorioGTASummary(), schedule, legend, removed);
}

} // namespace esc::reports::layouts
