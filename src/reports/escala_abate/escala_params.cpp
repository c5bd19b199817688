/*
 * Turns one set of report options into the ordered parameter lists for the schedule and legend
 * statements. Both lists come from the same options, so the two statements filter alike; flags
 * travel as numbers, because the list entries carry a database type and have no boolean.
 */
#include "reports/escala_abate/escala_params.h"

using esc::data::DataType;

namespace esc::reports {

std::vector<BoundParam> escalaAbateParams(const EscalaAbateOptions& o)
{
    // The transit-guide option drives two parameters, so series and pens are switched together:
    // gta = true binds 1 to both.
    const double flagGta = o.gta ? 1 : 0;
    return {
        {QStringLiteral("CODIGO_EMPRESA"), o.codigoEmpresa, DataType::Double},
        {QStringLiteral("LINHA"), o.linha, DataType::Double},
        {QStringLiteral("DATA"), o.data, DataType::Date},
        {QStringLiteral("ORDENAR_SEQUENCIA"), o.porSequencia ? 1.0 : 2.0, DataType::Double},
        {QStringLiteral("DESCONTAR_DEVOLUCOES"), o.descontarDevolucoes ? 1.0 : 0.0, DataType::Double},
        {QStringLiteral("p_listar_gta_serie"), flagGta, DataType::Double},
        {QStringLiteral("P_LISTAR_CURRAIS"), flagGta, DataType::Double},
        {QStringLiteral("previsao"), o.previsao ? 1.0 : 0.0, DataType::Double},
    };
}

std::vector<BoundParam> legendaParams(const EscalaAbateOptions& o)
{
    // No transit-guide flags here: binding raises for a name the statement's text lacks.
    return {
        {QStringLiteral("CODIGO_EMPRESA"), o.codigoEmpresa, DataType::Double},
        {QStringLiteral("LINHA"), o.linha, DataType::Double},
        {QStringLiteral("DATA"), o.data, DataType::Date},
        {QStringLiteral("DESCONTAR_DEVOLUCOES"), o.descontarDevolucoes ? 1.0 : 0.0, DataType::Double},
        {QStringLiteral("ORDENAR_SEQUENCIA"), o.porSequencia ? 1.0 : 2.0, DataType::Double},
        {QStringLiteral("previsao"), o.previsao ? 1.0 : 0.0, DataType::Double},
    };
}

} // namespace esc::reports
