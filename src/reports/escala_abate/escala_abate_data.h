#pragma once
// The schedule's two dataset chains: Q_Relatorio -> dsp_Relatorio -> cds_Relatorio (sorted by
// QUEBRA, then INDICE_SEQUENCIA, an empty QUEBRA after every numbered block, as the statement
// orders them) and Q_Legenda -> DSP_Legenda -> CDS_Legenda (sorted by prioridade), and the binding
// of the report options to their parameters.
#include "platform/data/clientdataset.h"
#include "platform/data/field.h"
#include "platform/data/query.h"
#include "reports/escala_abate/escala_params.h"

#include <vector>

namespace esc::data { class Connection; }

namespace esc::reports {

// Sets every parameter of `q` from `params` (raises EDatabaseError for a name the text lacks).
void bindParams(esc::data::Query& q, const std::vector<BoundParam>& params);

class EscalaAbateData {
public:
    explicit EscalaAbateData(esc::data::Connection* connection);
    EscalaAbateData(const EscalaAbateData&) = delete;
    EscalaAbateData& operator=(const EscalaAbateData&) = delete;

    esc::data::Query Q_Relatorio;
    esc::data::DataSetProvider dsp_Relatorio;
    esc::data::ClientDataSet cds_Relatorio;

    esc::data::Query Q_Legenda;
    esc::data::DataSetProvider DSP_Legenda;
    esc::data::ClientDataSet CDS_Legenda;

    // Close, bind and open one chain; a failed open leaves its dataset closed.
    void openRelatorio(const EscalaAbateOptions& o);
    void openLegenda(const EscalaAbateOptions& o);
    // Both, schedule first, as the run does, at one moment of the database (ReadSnapshot): the
    // legend's head counts are those of the schedule's rows even while a writer changes lots.
    void open(const EscalaAbateOptions& o);

    // Binds `params` on Q_Legenda and opens CDS_Legenda again, unless CDS_Legenda is open and was
    // opened with exactly these values: then its rows stay and the statement does not run.
    // Returns whether it ran. A failed open leaves CDS_Legenda closed.
    bool reopenLegenda(const std::vector<BoundParam>& params);

private:
    // Q_Legenda's parameters as they were when CDS_Legenda last opened (empty while it is closed).
    std::vector<esc::data::Param> legendaAberta_;
};

} // namespace esc::reports
