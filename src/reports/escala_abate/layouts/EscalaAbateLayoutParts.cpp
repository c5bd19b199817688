/*
 * Builds a schedule layout's bands in code: page header, grouped detail table, page footer, and a
 * summary with the destination legend, changes, remark and signature. Item names come from
 * LayoutNames, columns and rules from GridSpec, and heights and positions from SummarySpec. One
 * GridSpec drives the header captions, detail cells and removed rows, so passing the same one to
 * each builder keeps them aligned. Summaries nest two levels: the main summary's subreport shows
 * the legend, and that report's own summary holds the subreport of changes. The builders call
 * setupPage() for these nested reports only, so the main report needs its own call.
 */
#include "reports/escala_abate/layouts/EscalaAbateLayoutParts.h"

#include "platform/report/pipeline.h"

namespace esc::reports::layouts {

using namespace esc::report;

namespace {

const QColor kCodeBoxGrey(0xEE, 0xEE, 0xEE);   // behind "R02"
const QColor kBarGrey(0xEF, 0xEF, 0xEF);       // legend title, observations bar

// Starts from a default FontSpec, so whatever is not a parameter here keeps that type's default.
FontSpec font(double size, bool bold = false, bool italic = false)
{
    FontSpec f;
    f.size = size;
    f.bold = bold;
    f.italic = italic;
    return f;
}

// Labels take the width of their caption and keep the edge (or centre) their alignment names,
// so a caption is never cut by a box designed to its exact width.
Label& label(Container& c, const QString& name, const QString& caption, Um left, Um top, Um width, Um height,
             const FontSpec& f, HAlign align = HAlign::Left)
{
    auto& l = c.add<Label>(name);
    l.setBounds(left, top, width, height);
    l.caption = caption;
    l.font = f;
    l.alignment = align;
    // With autoSize on, the box matters mainly as an anchor: a right-aligned caption hangs from
    // left + width. Callers therefore write left as "edge - width"; the title's 281782 - 43127
    // with width 43127 anchors it at 281782. Changing only one of the two widths moves that edge.
    l.autoSize = true;
    return l;
}

// Unlike label(), this leaves autoSize alone, so a field keeps its given box unless the caller
// switches it on through the returned reference, as is done for the SIF and user texts.
DBText& dbText(Container& c, const QString& name, const QString& field, Um left, Um top, Um width, Um height,
               const FontSpec& f, HAlign align = HAlign::Left)
{
    auto& t = c.add<DBText>(name);
    t.setBounds(left, top, width, height);
    t.field = field;
    t.font = f;
    t.alignment = align;
    return t;
}

// A horizontal rule along the top of its box.
Line& hline(Container& c, const QString& name, Um left, Um top, Um width)
{
    auto& l = c.add<Line>(name);
    l.setBounds(left, top, width, kLineWeight);
    l.position = LinePosition::Top;
    return l;
}

// A horizontal rule whose lower edge is at `end`.
Line& hlineEndingAt(Container& c, const QString& name, Um left, Um end, Um width)
{
    auto& l = c.add<Line>(name);
    // The box is moved up by one line weight so that the rule's lower edge, not its top, lands on
    // `end`; vlineRight() does the same sideways.
    l.setBounds(left, end - kLineWeight, width, kLineWeight);
    l.position = LinePosition::Bottom;
    return l;
}

// A vertical rule on the left side of a box starting at `x`.
Line& vline(Container& c, const QString& name, Um x, Um top, Um height)
{
    auto& l = c.add<Line>(name);
    l.setBounds(x, top, kLineWeight, height);
    l.position = LinePosition::Left;
    return l;
}

// A vertical rule on the right side of a box ending at `end`.
Line& vlineRight(Container& c, const QString& name, Um end, Um top, Um height)
{
    auto& l = c.add<Line>(name);
    l.setBounds(end - kLineWeight, top, kLineWeight, height);
    l.position = LinePosition::Right;
    return l;
}

Shape& rect(Container& c, const QString& name, Um left, Um top, Um width, Um height)
{
    auto& s = c.add<Shape>(name);
    s.setBounds(left, top, width, height);
    return s;
}

} // namespace

// Shared by the main report and both nested ones, so that a nested table's horizontal positions
// mean the same place on the paper as in the main table. A margin changed for one of them alone
// would put the removed rows out of line with the columns above.
void setupPage(Report& r)
{
    r.pageSetup.paper = PaperSize::A4;
    r.pageSetup.orientation = Orientation::Landscape;
    r.pageSetup.marginTop = r.pageSetup.marginBottom = 6350_um;
    r.pageSetup.marginLeft = r.pageSetup.marginRight = 6350_um;
    r.pageSetup.documentName = QStringLiteral("Report");
    r.deviceType = DeviceType::Screen;
    r.noDataBehavior = NoDataBehavior::BlankPage;
    r.showPrintDialog = true;
}

// The height is the sum of its parts: the caption row starts at 35719 and is 5027 high, which ends
// at 40746. Moving or resizing that row means changing the band height with it.
Band& buildPageHeader(Report& r, const LayoutNames& n, const GridSpec& grid)
{
    Band& b = r.setHeaderBand(n.headerBand, 40746_um);
    b.canGrow = true;

    auto& logo = b.add<Image>(n.image);
    logo.setBounds(3175_um, 1058_um, 37306_um, 16669_um);
    logo.stretch = true;
    // The picture is stretched to fill the 37.306 x 16.669 mm box without keeping its proportions,
    // so a logo of another shape comes out distorted.
    logo.maintainAspectRatio = false;
    logo.center = true;
    logo.tag = 0; // the logo's load flag: 1 once a load was tried

    label(b, n.title, QStringLiteral("Escala de Abate"), 281782_um - 43127_um, 11113_um, 43127_um, 6350_um,
          font(16, true), HAlign::Right);

    // The box ends at 17992 + 17992 = 35984, which is 265 below the top of the caption row at
    // 35719. The overlap lets the two borders meet as one line instead of leaving a gap.
    rect(b, QStringLiteral("ppShpInformacoes"), 0_um, 17992_um, kFullWidth, 17992_um);
    label(b, QStringLiteral("ppLblLinhaProducao"), QStringLiteral("Linha Produção:"), 34396_um - 24871_um, 19315_um,
          24871_um, 3440_um, font(8, true), HAlign::Right);
    dbText(b, n.dbLinha, QStringLiteral("P_LINHA"), 35983_um, 19315_um, 105304_um, 3440_um, font(8));
    label(b, QStringLiteral("ppLblDataAbate"), QStringLiteral("Data do Abate:"), 34396_um - 21696_um, 23283_um,
          21696_um, 3440_um, font(8, true), HAlign::Right);
    dbText(b, n.dbData, QStringLiteral("P_DATA"), 35983_um, 23283_um, 34660_um, 3440_um, font(8)).displayFormat =
        QStringLiteral("dd/mm/yyyy");
    label(b, QStringLiteral("ppLblCurralOrdenado"), QStringLiteral("Curral Ordenado Por:"), 34396_um - 30692_um,
          27252_um, 30692_um, 3704_um, font(8, true), HAlign::Right);
    dbText(b, n.dbOrdenar, QStringLiteral("P_ORDENAR"), 35983_um, 27252_um, 34660_um, 3440_um, font(8));
    label(b, n.deduzindo, QStringLiteral("Deduzindo Devoluções"), 35983_um, 31221_um, 50800_um, 4233_um, font(8, true));
    // The text is anchored at 270405, about 4.5 mm left of the code box at 274903, and autoSize
    // lets a long value extend to the left, away from that box.
    auto& sif = dbText(b, n.dbSif, QStringLiteral("SIF"), 270405_um - 40000_um, 31485_um, 40000_um, 3705_um,
                       font(8, false, true), HAlign::Right);
    sif.autoSize = true;

    // Added before its caption so that the grey fill lies under "R02" and does not cover it.
    auto& codeBox = rect(b, QStringLiteral("ppShpCodigo"), 274903_um, 29898_um, 8996_um, 5821_um);
    codeBox.outline = false;
    codeBox.fillColor = kCodeBoxGrey;
    label(b, QStringLiteral("ppLblCodigo"), QStringLiteral("R02"), 282544_um - 7112_um, 30692_um, 7112_um, 4657_um,
          font(11, true), HAlign::Right);

    // Caption row: the last 5.027 mm of the band.
    const Um rowTop = 35719_um, rowHeight = 5027_um;
    // Counts from 1 in column order, giving each cell box and caption a distinct name, such as
    // ppShpColuna1 and ppLblColuna1 for the first column.
    int k = 0;
    for (const ColumnSpec& c : grid.columns) {
        ++k;
        rect(b, QStringLiteral("ppShpColuna%1").arg(k), c.cellLeft, rowTop, c.cellWidth, rowHeight);
        auto& cap = label(b, QStringLiteral("ppLblColuna%1").arg(k), c.caption, c.captionLeft, rowTop, c.captionWidth,
                          rowHeight, font(8, true), c.captionAlign);
        cap.centerVertically = true;
    }
    return b;
}

namespace {

// The detail items of `grid` in band `d`, named `prefix` + field when a prefix is given (the
// section of changes), else as the grid names them; with the vertical rules of the row.
void rowItems(Band& d, const GridSpec& grid, const QString& prefix, const QString& rulePrefix)
{
    // Serves both the schedule rows and the removed rows. The cells come first and the vertical
    // rules after them, all from the same grid, so a column added to the grid appears in both
    // tables.
    for (const ColumnSpec& c : grid.columns) {
        const FontSpec f = font(c.fontSize, c.bold);
        // With a prefix the name is made from the field, so two columns of a grid showing the same
        // field would get the same name in the removed rows.
        const QString name = prefix.isEmpty() ? c.item : prefix + c.field;
        // Memo columns wrap at word boundaries and stretch, which is what makes a row taller than
        // grid.detailHeight. Only the plain text branch applies suppressRepeated; the setting has
        // no effect on a memo column.
        if (c.memo) {
            auto& m = d.add<DBMemo>(name);
            m.setBounds(c.itemLeft, c.itemTop, c.itemWidth, c.itemHeight);
            m.field = c.field;
            m.font = f;
            m.alignment = c.align;
            m.wrap = WrapMode::WordBoundary;
            m.stretch = true;
            m.centerVertically = c.centerVertically;
        } else {
            auto& t = dbText(d, name, c.field, c.itemLeft, c.itemTop, c.itemWidth, c.itemHeight, f, c.align);
            t.suppressRepeated = c.suppressRepeated;
            t.centerVertically = c.centerVertically;
        }
    }
    // One counter runs through the inner rules and the closing right-hand rule: a grid with three
    // rules names them 1 to 3 and the right-hand one 4.
    int k = 0;
    for (const RuleSpec& rule : grid.rules) {
        auto& l = vline(d, rulePrefix + QString::number(++k), rule.x, 0_um, grid.detailHeight);
        // A row can grow with its memos, so each rule stretches along with the band; otherwise it
        // would stop at the designed height and leave a gap above the next row.
        l.stretchWithParent = true;
        l.reprintOnOverflow = rule.reprintOnContinuation;
    }
    vlineRight(d, rulePrefix + QString::number(++k), grid.rightRuleEnd, 0_um, grid.detailHeight).stretchWithParent =
        true;
}

const QColor kChangedShade(0xE4, 0xE4, 0xE4); // behind a changed value

} // namespace

const ChangeNames& changeNames()
{
    // Built on the first call and kept until the program ends, so references to it stay valid. The
    // detail and the section of changes take their item names from this one object, which keeps
    // the names the same wherever they are looked up.
    static const ChangeNames n;
    return n;
}

// Rows are grouped by the value of QUEBRA. The detail band draws no horizontal lines of its own;
// the group footer, one line weight high, draws the rule that closes each group, and the empty
// header adds no space.
Band& buildDetail(Report& r, const LayoutNames& n, const GridSpec& grid)
{
    Group& g = r.addGroup(n.group, QStringLiteral("QUEBRA"));
    // Asks for a group's rows to stay on one page instead of being split at the page end.
    g.keepTogether = true;
    g.header().setName(n.groupHeaderBand);
    g.footer().setName(n.groupFooterBand);
    g.header().height = 0_um;
    g.footer().height = kLineWeight;
    hline(g.footer(), n.group + QStringLiteral("Regua"), 0_um, 0_um, kFullWidth);

    Band& d = r.setDetailBand(n.detailBand, grid.detailHeight);
    d.canGrow = true;
    // Changes: a shading behind each cell whose value changed (under the text and the rules; it
    // tells a changed value from an unchanged one also in the columns designed in bold).
    const ChangeNames& cn = changeNames();
    // Shades are numbered from 1 in the order of grid.columns, so shade 3 belongs to the third
    // column. Reordering the columns reorders the shades as well, and code that picks a shade by
    // number must follow the same order.
    int k = 0;
    for (const ColumnSpec& c : grid.columns) {
        // Inset by one line weight on both sides: it runs from cellLeft + kLineWeight to cellLeft
        // + cellWidth - kLineWeight, leaving the vertical rules uncovered.
        auto& shade = rect(d, cn.shadePrefix + QString::number(++k), c.cellLeft + kLineWeight, 0_um,
                           c.cellWidth - kLineWeight - kLineWeight, grid.detailHeight);
        shade.outline = false;
        shade.fillColor = kChangedShade;
        // Grows with the row, so a cell whose memo wraps is shaded down to the row's lower edge.
        shade.stretchWithParent = true;
        // Starts hidden, like the row mark below, so a row prints plain unless its shades and mark
        // are switched on.
        shade.visible = false;
    }
    // Must come after the shades, because items added later lie on top; the other way round the
    // grey would cover the text.
    rowItems(d, grid, QString(), QStringLiteral("ppLnDetalhe"));
    // The mark of a new or changed row, in the left margin, right-aligned 0.45 mm off the table.
    auto& mark = label(d, cn.mark, kMarkChanged, -3600_um, 265_um, 3150_um, 3175_um, font(7), HAlign::Right);
    // Undoes the autoSize set by label(), so the box keeps its place and width whichever mark it
    // shows.
    mark.autoSize = false;
    mark.visible = false;
    return d;
}

Band& buildPageFooter(Report& r, const LayoutNames& n)
{
    Band& f = r.setFooterBand(n.footerBand, 5027_um);
    const Um top = 529_um, h = 3440_um;
    hline(f, QStringLiteral("ppLnRodape"), 0_um, 0_um, kFullWidth);
    label(f, QStringLiteral("ppLblFabricante"), QStringLiteral("KORDAVEN Software"), 0_um, top, 25823_um, h, font(8));
    label(f, QStringLiteral("ppLabel14"), QStringLiteral("Usuário:"), 106627_um, top, 10541_um, h, font(8));
    // The user name grows to the right from 118269; the next item starts at 222780, which leaves
    // about 104 mm before they would meet.
    dbText(f, n.dbUsuario, QStringLiteral("P_USUARIO"), 118269_um, top, 30000_um, h, font(8)).autoSize = true;
    // The caption and the time are two separate items, so hiding the emission date takes hiding
    // both of them.
    label(f, n.lblEmissao, QStringLiteral("Emissão:"), 222780_um, top, 11377_um, h, font(8));
    auto& now = f.add<SystemVariable>(n.sysEmissao);
    now.setBounds(238655_um, top, 21960_um, h);
    now.variable = SystemVar::DateTime;
    now.font = font(8);
    now.autoSize = true;
    label(f, QStringLiteral("ppLabel30"), QStringLiteral("Pag.:"), 271992_um, top, 6085_um, h, font(8));
    auto& page = f.add<SystemVariable>(n.sysPagina);
    page.setBounds(280988_um, top, 1323_um, h);
    page.variable = SystemVar::PageNo;
    page.font = font(8);
    // The box is only 1.323 mm wide, so the number relies on autoSize once it has more than one
    // digit.
    page.autoSize = true;
    return f;
}

namespace {

// The section of changes: heading and the marks' key, counts, then (when lots were removed) a caption
// row in the layout's columns and one row per removed row, a rule above each removed lot.
void buildChangesSection(Band& band, const GridSpec& grid, Pipeline* removed)
{
    const ChangeNames& cn = changeNames();
    auto& sub = band.add<SubReport>(cn.subReport);
    // Placed where the legend's total row ends, at 5027, with no height of its own, so that while
    // it is hidden it takes no room in the designed layout.
    sub.setBounds(0_um, 5027_um, kFullWidth, 0_um);
    sub.keepTogether = true;
    sub.visible = false;
    Report& child = sub.childReport();
    child.setName(cn.childReport);
    setupPage(child);
    child.setPipeline(removed);

    Band& t = child.setTitleBand(cn.titleBand, 22000_um);
    // The full height is needed only with the caption row, 17198 + 4802 = 22000. Without the
    // removed rows' captions the last item is the counts line, ending at 9260 + 3440 = 12700, and
    // the band can close up to it.
    t.canShrink = true;
    rect(t, QStringLiteral("ppShpAlteracoes"), 0_um, 3175_um, kFullWidth, 5235_um).fillColor = kBarGrey;
    label(t, cn.heading, QStringLiteral("Alterações desde a emissão"), 2117_um, 3704_um, 150000_um, 3969_um,
          font(9, true));
    // Built from the same mark constant that buildDetail() puts beside the rows, so the key stays
    // right if the character is changed.
    label(t, cn.key,
          kMarkChanged + QStringLiteral(" linha alterada   ") + kMarkNew +
              QStringLiteral(" lote novo   valores alterados em negrito sobre fundo cinza"),
          281782_um - 120000_um, 4233_um, 120000_um, 3440_um, font(8), HAlign::Right);
    // Has no text of its own; the line stays blank until the counts are written into it.
    label(t, cn.counts, QString(), 2117_um, 9260_um, 250000_um, 3440_um, font(8));
    label(t, cn.removedCaption, QStringLiteral("Lotes removidos (como na emissão anterior)"), 2117_um, 13229_um,
          150000_um, 3440_um, font(8, true));
    const Um rowTop = 17198_um, rowHeight = 4802_um;
    int k = 0;
    // Uses the same cell positions as the page header, so removed rows line up with the schedule's
    // columns. The item names differ from the header's, keeping the two sets apart.
    for (const ColumnSpec& c : grid.columns) {
        ++k;
        rect(t, QStringLiteral("ppShpRemovidoColuna%1").arg(k), c.cellLeft, rowTop, c.cellWidth, rowHeight);
        auto& cap = label(t, QStringLiteral("ppLblRemovidoColuna%1").arg(k), c.caption, c.captionLeft, rowTop,
                          c.captionWidth, rowHeight, font(8, true), c.captionAlign);
        cap.centerVertically = true;
    }

    Band& d = child.setDetailBand(cn.detailBand, grid.detailHeight);
    d.canGrow = true;
    rowItems(d, grid, cn.removedPrefix, QStringLiteral("ppLnRemovido"));
    // The band repeats for every removed row, so this rule has to be switched on or off row by row
    // to appear only where a lot begins.
    hline(d, cn.removedBlockRule, 0_um, 0_um, kFullWidth).visible = false;

    // Closes the table under the last removed row, since the detail band has no lower line of its
    // own.
    Band& sm = child.setSummaryBand(cn.summaryBand, kLineWeight);
    hline(sm, cn.removedEndRule, 0_um, 0_um, kFullWidth);
}

// Expects a child report whose page and pipeline are already set, as buildSummary() does.
// `removed` is only handed on to the section of changes; the legend itself reads the child's own
// pipeline.
void buildLegendBands(Report& child, const LayoutNames& n, const SummarySpec& s, const GridSpec& grid,
                      Pipeline* removed)
{
    // Title: grey box, heading and captions.
    Band& t = child.setTitleBand(n.legendTitleBand, 13494_um);
    // The grey box ends exactly at the band's lower edge, 2117 + 11377 = 13494, so the legend
    // lines below join it without a gap.
    rect(t, QStringLiteral("ppShpHabilitacoes"), 0_um, 2117_um, 138907_um, 11377_um).fillColor = kBarGrey;
    label(t, QStringLiteral("ppLblHabilitacoes"), QStringLiteral("Habilitações"), 2117_um, 3440_um, 30000_um, 3969_um,
          font(9, true));
    label(t, QStringLiteral("ppLblSigla"), QStringLiteral("Sigla"), 1852_um, 8996_um, 10000_um, 3440_um, font(8));
    label(t, QStringLiteral("ppLblDescricao"), QStringLiteral("Descrição"), 14817_um, 8996_um, 12700_um, 3440_um,
          font(8), HAlign::Right);
    label(t, QStringLiteral("ppLblQtde"), QStringLiteral("Qtde"), 137054_um - 10000_um, 8996_um, 10000_um, 3440_um,
          font(8), HAlign::Right);

    // One line per destination.
    Band& d = child.setDetailBand(n.legendDetailBand, 4233_um);
    dbText(d, QStringLiteral("ppDBText8"), QStringLiteral("SIGLA"), 1852_um, 529_um, 10848_um, 3440_um, font(8));
    dbText(d, QStringLiteral("ppDBText9"), QStringLiteral("DESCRICAO_DESTINO"), 14817_um, 529_um, 104246_um, 3440_um,
           font(8));
    // The right edge, 124090 + 12965 = 137055, is also that of the total below, 121709 + 15346, so
    // the digits line up. Move both together.
    dbText(d, QStringLiteral("ppDBText11"), QStringLiteral("QUANTIDADE"), 124090_um, 529_um, 12965_um, 3440_um,
           font(8), HAlign::Right);
    int k = 0;
    // The same four positions are repeated for the total row in the summary; both lists must stay
    // equal for the vertical rules to run through.
    for (Um x : {0_um, 14023_um, 119856_um, 138642_um})
        vline(d, QStringLiteral("ppLnLegenda%1").arg(++k), x, 0_um, 4233_um).stretchWithParent = true;

    // Summary: the legend total, the observations block and the signature block.
    Band& sm = child.setSummaryBand(n.legendSummaryBand, s.legendSummaryHeight);
    sm.canGrow = true;
    sm.canShrink = true;
    hline(sm, QStringLiteral("ppLnTotalLegendaTopo"), 0_um, 0_um, 138642_um);
    hlineEndingAt(sm, QStringLiteral("ppLnTotalLegendaBase"), 0_um, 5027_um, 138642_um);
    k = 0;
    for (Um x : {0_um, 14023_um, 119856_um, 138642_um})
        vline(sm, QStringLiteral("ppLnTotalLegenda%1").arg(++k), x, kLineWeight, 4763_um);
    label(sm, QStringLiteral("ppLblTotalLegenda"), QStringLiteral("Total"), 2117_um, 529_um, 8000_um, 3440_um,
          font(8, true));
    auto& total = sm.add<DBCalc>(n.calcLegenda);
    total.setBounds(121709_um, 529_um, 15346_um, 3440_um);
    total.field = QStringLiteral("QUANTIDADE");
    total.font = font(8, true);
    total.alignment = HAlign::Right;

    // Changes since the last emission, between the legend total and the observations: the items
    // below it follow where the section ends, keeping their designed distance from the total row.
    buildChangesSection(sm, grid, removed);

    // Observations: grows with its memo; hidden by the run when the remark is blank.
    const Um obsHeight = 24569_um;
    auto& obs = sm.add<Region>(n.regionObs);
    // Items inside the region are placed on the same scale as the region itself: the side rules
    // below start at s.obsTop, not at 0.
    obs.setBounds(0_um, s.obsTop, 147109_um, obsHeight);
    obs.stretch = true;
    auto& bar = rect(obs, QStringLiteral("ppShpObservacoes"), 0_um, s.obsBarTop, 138575_um, 5235_um);
    bar.fillColor = kBarGrey;
    label(obs, QStringLiteral("ppLblObservacoes"), QStringLiteral("Observações"), 1323_um, s.obsCaptionTop, 30000_um,
          3969_um, font(9, true));
    auto& memo = obs.add<Memo>(n.memoObs);
    memo.setBounds(946_um, s.obsMemoTop, 136742_um, 16848_um);
    memo.font = font(8);
    memo.alignment = HAlign::Justify;
    // Breaks a line anywhere, unlike the table's memos, so a long unbroken string in the remark
    // still fits the width.
    memo.wrap = WrapMode::Anywhere;
    memo.stretch = true;
    // A fixed text that happens to be the name of the form's remark box; it prints as it stands
    // unless the remark is put in its place.
    memo.text = QStringLiteral("mmObservacao");
    for (auto [name, x] : {std::pair{QStringLiteral("ppLnObservacoesEsq"), 0_um},
                           std::pair{QStringLiteral("ppLnObservacoesDir"), 138357_um}})
        vline(obs, name, x, s.obsTop, obsHeight).stretchWithParent = true;
    // As the remark grows, the side rules stretch but this line has to move down, so that the
    // frame stays closed at the bottom.
    hlineEndingAt(obs, QStringLiteral("ppLnObservacoesBase"), 0_um, s.obsBottomLineEnd, 138642_um).shiftWithParent =
        true;

    // Signature: kept at its distance below the observations block as that block grows.
    auto& ass = sm.add<Region>(n.regionAss);
    ass.setBounds(s.assLeft, s.assTop, s.assWidth, s.assHeight);
    // Refers to the observations region, so that region must be created first and belong to the
    // same band.
    ass.shiftRelativeTo = &obs;
    hline(ass, n.lineAss, s.assLineLeft, s.assLineTop, s.assLineRight - s.assLineLeft);
    label(ass, n.lblAss, QStringLiteral("Inspetor da Rastreabilidade"), s.assCaptionLeft, s.assCaptionTop,
          s.assCaptionRight - s.assCaptionLeft, 3440_um, font(8), HAlign::Center);
}

} // namespace

// The legend report gets its pipeline before its bands are built, while `removed` travels one
// level deeper, to the report of changes. Both pointers are handed on as they are, with no check
// here.
Band& buildSummary(Report& r, const LayoutNames& n, const SummarySpec& s, Pipeline* legend, const GridSpec& grid,
                   Pipeline* removed)
{
    Band& b = r.setSummaryBand(n.summaryBand, s.summaryHeight);
    b.canGrow = true;

    // Totals row.
    label(b, QStringLiteral("ppLabel16"), QStringLiteral("Total"), 208757_um, 529_um, 218547_um - 208757_um, 3440_um,
          font(8, true), HAlign::Right);
    auto calc = [&](const QString& name, const QString& field, Um left, Um width) {
        auto& c = b.add<DBCalc>(name);
        c.setBounds(left, 529_um, width, 3440_um);
        c.field = field;
        c.font = font(8, true);
        c.alignment = HAlign::Center;
        // Whole numbers with a thousands separator and a minus sign for negatives: 1234 prints as
        // 1,234 or 1.234 depending on the locale, and zero prints as 0.
        c.displayFormat = QStringLiteral("#,0;-#,0");
    };
    calc(n.calcMacho, QStringLiteral("QUANTIDADE_MACHO"), 222250_um, 10054_um);
    calc(n.calcFemea, QStringLiteral("QUANTIDADE_FEMEA"), 234421_um, 9525_um);
    int k = 0;
    for (Um x : s.totalsRules)
        vline(b, QStringLiteral("ppLnTotal%1").arg(++k), x, 0_um, 5029_um);
    vlineRight(b, QStringLiteral("ppLnTotal%1").arg(++k), 284429_um, 0_um, 5029_um);
    hline(b, QStringLiteral("ppLnTotalBase"), 0_um, s.totalsLineTop, kFullWidth);

    // Destination legend, kept together.
    auto& sub = b.add<SubReport>(n.subReport);
    // Takes what is left of the band below 6879, so s.summaryHeight must be larger than that; a
    // height of 60000, for example, would leave 53121 for the legend.
    sub.setBounds(0_um, 6879_um, kFullWidth, s.summaryHeight - 6879_um);
    sub.keepTogether = true;
    Report& child = sub.childReport();
    child.setName(n.childReport);
    setupPage(child);
    child.setPipeline(legend);
    buildLegendBands(child, n, s, grid, removed);
    return b;
}

} // namespace esc::reports::layouts
