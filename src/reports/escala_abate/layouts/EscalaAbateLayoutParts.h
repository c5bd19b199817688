#pragma once
// Building blocks of the two printed layouts of the slaughter schedule. Both layouts share the
// page setup, the top of the page header, the page footer, the totals row, the destination legend
// and the observations and signature blocks; they differ in their column grid, in the names of
// their components and in a few offsets of the summary. Each builder takes those as data.
//
// Both also carry what marks the changes since the last emission, hidden until the run finds one:
// a mark in the left margin and a shading behind each cell of a detail row, and after the legend
// total a section with its heading, counts and the lots removed in the layout's own columns.
//
// Positions are micrometres from the left edge of the printable area and from the top of the band.
#include "platform/report/model.h"

#include <QString>
#include <vector>

namespace esc::report { class Pipeline; }

namespace esc::reports::layouts {

using esc::report::HAlign;
using esc::report::Um;

// Names of the components each layout has of its own.
struct LayoutNames {
    QString headerBand, detailBand, footerBand, summaryBand;
    QString group, groupHeaderBand, groupFooterBand;
    QString image, title, deduzindo;
    QString dbLinha, dbData, dbOrdenar, dbSif;
    QString lblEmissao, sysEmissao, dbUsuario, sysPagina;
    QString calcMacho, calcFemea;
    QString subReport, childReport, legendTitleBand, legendDetailBand, legendSummaryBand, calcLegenda;
    QString regionObs, memoObs;
    QString regionAss, lblAss, lineAss;
};

// One column of the schedule grid: its caption cell in the page header and its detail item.
struct ColumnSpec {
    QString caption;
    HAlign captionAlign = HAlign::Left;
    Um captionLeft, captionWidth;  // the caption's text box
    Um cellLeft, cellWidth;        // the outlined caption cell
    QString field, item;
    bool memo = false;             // wraps at word boundaries and grows the row
    Um itemLeft, itemTop, itemWidth, itemHeight;
    double fontSize = 7;
    bool bold = false;
    HAlign align = HAlign::Left;
    bool suppressRepeated = false;
    bool centerVertically = false;
};

// A vertical rule of the detail row, on the left side of a box starting at `x`.
struct RuleSpec {
    Um x;
    bool reprintOnContinuation = true;
};

struct GridSpec {
    std::vector<ColumnSpec> columns;
    std::vector<RuleSpec> rules;
    Um rightRuleEnd;   // the last rule is on the right side of a box ending here
    Um detailHeight;   // designed height of a row
};

struct SummarySpec {
    Um summaryHeight;             // designed height of the report's summary band
    Um totalsLineTop;             // the full-width line under the totals row
    std::vector<Um> totalsRules;  // left-side rules of the totals row (the right one is fixed)
    Um legendSummaryHeight;       // designed height of the legend's summary band
    // Observations block.
    Um obsTop, obsBarTop, obsCaptionTop, obsMemoTop, obsBottomLineEnd;
    // Signature block.
    Um assLeft, assTop, assWidth, assHeight;
    Um assLineLeft, assLineRight, assLineTop;
    Um assCaptionLeft, assCaptionRight, assCaptionTop;
};

// Components that mark what changed since the last emission; the same names in both layouts.
struct ChangeNames {
    QString mark = QStringLiteral("ppLblAlteracao");              // detail: the mark in the left margin
    QString shadePrefix = QStringLiteral("ppShpAlteracao");       // detail: "<prefix><column number>"
    QString subReport = QStringLiteral("ppSubReportAlteracoes");  // legend summary: the section
    QString childReport = QStringLiteral("ppChildReportAlteracoes");
    QString titleBand = QStringLiteral("ppTitleBandAlteracoes");
    QString detailBand = QStringLiteral("ppDetailBandAlteracoes");
    QString summaryBand = QStringLiteral("ppSummaryBandAlteracoes");
    QString heading = QStringLiteral("ppLblAlteracoesTitulo");    // "Alterações desde a emissão de ..."
    QString key = QStringLiteral("ppLblAlteracoesChave");         // what the marks mean
    QString counts = QStringLiteral("ppLblAlteracoesContagem");   // "Novos: ... · Fêmeas: antes ..., agora ..."
    QString removedCaption = QStringLiteral("ppLblRemovidos");    // "Lotes removidos ..."
    QString removedPrefix = QStringLiteral("ppRemovido");         // removed rows' items: "<prefix><field>"
    QString removedBlockRule = QStringLiteral("ppLnRemovidoBloco");
    QString removedEndRule = QStringLiteral("ppLnRemovidosFim");
};
const ChangeNames& changeNames();
// The mark of a lot that is new and of a row whose values changed.
inline const QString kMarkNew = QStringLiteral("\u25CF");     // black circle
inline const QString kMarkChanged = QStringLiteral("\u25BA"); // black pointer

// Thickness of the layouts' lines (0.75 pt, whole micrometres).
inline constexpr Um kLineWeight{265};
// The full printable width of landscape A4 with 6.35 mm margins.
inline constexpr Um kFullWidth{284300};

// Landscape A4, 6.35 mm margins, document "Report", one blank page without data.
void setupPage(esc::report::Report& r);
// The page header: logo, title, the information box, the report code and the caption row.
esc::report::Band& buildPageHeader(esc::report::Report& r, const LayoutNames& n, const GridSpec& grid);
// The detail row with its rules, and the group on QUEBRA whose footer is one full-width rule.
// (The engine names a group's bands after the group: "<group>Header", "<group>Footer".)
esc::report::Band& buildDetail(esc::report::Report& r, const LayoutNames& n, const GridSpec& grid);
// Rule, maker caption, user, issue date and time, page number.
esc::report::Band& buildPageFooter(esc::report::Report& r, const LayoutNames& n);
// Totals row, legend sub-report over `legend` with the observations and signature blocks.
// The section of changes reads the removed rows through `removed` and prints them in `grid`'s columns.
esc::report::Band& buildSummary(esc::report::Report& r, const LayoutNames& n, const SummarySpec& s,
                                esc::report::Pipeline* legend, const GridSpec& grid, esc::report::Pipeline* removed);

} // namespace esc::reports::layouts
