#pragma once
// The two printed layouts of the slaughter schedule:
//   ppRelatorio     the purchase-order layout ("Ordem de Compra"), ten columns;
//   ppRelatorioGTA  the transit-guide layout ("GTA"), eleven columns whose texts wrap.
// Both read the schedule rows through `schedule` (grouped by QUEBRA) and the destination legend
// through `legend`. Their before-print handlers are set by the report that owns them.
#include "reports/escala_abate/layouts/EscalaAbateLayoutParts.h"

namespace esc::reports::layouts {

// Component names of each layout.
const LayoutNames& ppRelatorioNames();
const LayoutNames& ppRelatorioGTANames();

// Column grids and summary geometry of each layout.
const GridSpec& ppRelatorioGrid();
const GridSpec& ppRelatorioGTAGrid();
const SummarySpec& ppRelatorioSummary();
const SummarySpec& ppRelatorioGTASummary();

// Builds the layout into an empty report; `removed` feeds the section of changes its removed rows.
void buildPpRelatorio(esc::report::Report& r, esc::report::Pipeline* schedule, esc::report::Pipeline* legend,
                      esc::report::Pipeline* removed = nullptr);
void buildPpRelatorioGTA(esc::report::Report& r, esc::report::Pipeline* schedule, esc::report::Pipeline* legend,
                         esc::report::Pipeline* removed = nullptr);

} // namespace esc::reports::layouts
