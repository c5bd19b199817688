/*
 * Supplies the report's two datasets, each a query with fixed SQL, a provider over it and a client
 * dataset that orders the rows. Opening means close, bind, open, so that the rows belong to the
 * parameters just bound. The legend's opened and closed signals keep a record of the values it was
 * opened with, which reopenLegenda uses to avoid reading it again for the same values.
 */
#include "reports/escala_abate/escala_abate_data.h"

#include "reports/escala_abate/escala_sql.h"

#include "platform/data/connection.h"

#include <algorithm>
#include <optional>

using esc::data::DataType;

namespace esc::reports {

void bindParams(esc::data::Query& q, const std::vector<BoundParam>& params)
{
    for (const BoundParam& p : params) {
        // Dates are reduced to a QDate and bound through setDate, so a time part in the value does
        // not reach the query.
        if (p.type == DataType::Date)
            q.setDate(p.name, p.value.toDate());
        else
            q.setParam(p.name, p.value, p.type);
    }
}

EscalaAbateData::EscalaAbateData(esc::data::Connection* connection)
    : Q_Relatorio(connection),
      dsp_Relatorio(&Q_Relatorio, QStringLiteral("dsp_Relatorio")),
      cds_Relatorio(QStringLiteral("cds_Relatorio")),
      Q_Legenda(connection),
      DSP_Legenda(&Q_Legenda, QStringLiteral("DSP_Legenda")),
      CDS_Legenda(QStringLiteral("CDS_Legenda"))
{
    Q_Relatorio.setSql(escalaAbateSql());
    cds_Relatorio.setProvider(&dsp_Relatorio);
    cds_Relatorio.setIndexFieldNames(QStringLiteral("QUEBRA;INDICE_SEQUENCIA"));
    // Lots without a sequence number come after every numbered block, as the statement has them.
    cds_Relatorio.setIndexNullsLast(true);

    Q_Legenda.setSql(legendaSql());
    CDS_Legenda.setProvider(&DSP_Legenda);
    CDS_Legenda.setIndexFieldNames(QStringLiteral("prioridade"));
    // Whoever opens it, the values it was opened with.
    QObject::connect(&CDS_Legenda, &esc::data::ClientDataSet::opened, [this] { legendaAberta_ = Q_Legenda.params(); });
    // Forgotten on closing, so the record never describes a legend that is no longer open.
    QObject::connect(&CDS_Legenda, &esc::data::ClientDataSet::closed, [this] { legendaAberta_.clear(); });
}

void EscalaAbateData::openRelatorio(const EscalaAbateOptions& o)
{
    cds_Relatorio.close();
    bindParams(Q_Relatorio, escalaAbateParams(o));
    cds_Relatorio.open();
}

void EscalaAbateData::openLegenda(const EscalaAbateOptions& o)
{
    CDS_Legenda.close();
    bindParams(Q_Legenda, legendaParams(o));
    CDS_Legenda.open();
}

void EscalaAbateData::open(const EscalaAbateOptions& o)
{
    std::optional<esc::data::ReadSnapshot> momento;
    if (esc::data::Connection* c = Q_Relatorio.connection())
        momento.emplace(*c);
    openRelatorio(o);
    openLegenda(o);
}

bool EscalaAbateData::reopenLegenda(const std::vector<BoundParam>& params)
{
    const bool unchanged = CDS_Legenda.active() && std::all_of(params.begin(), params.end(), [&](const BoundParam& p) {
        return std::any_of(legendaAberta_.begin(), legendaAberta_.end(), [&](const esc::data::Param& a) {
            // Names match in any case, but type and value must be equal; a parameter that was not
            // bound counts as changed.
            return a.bound && a.name.compare(p.name, Qt::CaseInsensitive) == 0 && a.type == p.type && a.value == p.value;
        });
    });
    if (unchanged)
        return false;
    CDS_Legenda.close();
    // Parameters missing from params keep their earlier binding, so a caller may pass a partial
    // list.
    bindParams(Q_Legenda, params);
    CDS_Legenda.open();
    return true;
}

} // namespace esc::reports
