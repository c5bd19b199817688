// The slaughter schedule report's statements, taken from the code that sends them.
#include "statement_registry.h"

#include "reports/escala_abate/escala_params.h"
#include "reports/escala_abate/escala_sql.h"

using esc::oracle_check::Statement;
using namespace esc::reports;

namespace {

// Keeps only the names and drops the values, so the default options are enough to list what the
// report code binds.
QStringList names(const std::vector<BoundParam>& ps)
{
    QStringList out;
    for (const auto& p : ps)
        out << p.name;
    return out;
}

// The variable exists for its initialiser, which registers the producer at start-up. The texts are
// built later, when allStatements calls it. The two queries with a parameter builder take their
// names from it; the other lists are written out here and must follow the SQL by hand.
const bool registered = esc::oracle_check::registerStatements("escala_abate", [] {
    const EscalaAbateOptions o;
    const QChar nl = QLatin1Char('\n');
    return std::vector<Statement>{
        {QStringLiteral("Q_Relatorio"), escalaAbateSql().join(nl), names(escalaAbateParams(o))},
        {QStringLiteral("Q_Legenda"), legendaSql().join(nl), names(legendaParams(o))},
        {QStringLiteral("Q_LinhaProducao"), linhaProducaoSql().join(nl), {QStringLiteral("codigo_empresa")}},
        {QStringLiteral("Q_Empresa"), empresaSql().join(nl), {}},
        {QStringLiteral("data_emissao"), dataEmissaoSql().join(nl), {QStringLiteral("CODIGO_EMPRESA")}},
    };
});

} // namespace
