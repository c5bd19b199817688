// The search dialogs' statements as montaSql assembles them: a caller's query wrapped in the
// dialogs' base lines, with each search mode, the three case choices, the order given to Open and
// a clicked title, and the multiple-choice layout with the active-flag filter. The callers'
// queries are look-ups of the plant database of the kind the suite passes to the dialogs.
#include "statement_registry.h"

#include "search/PesquisaSql.h"

using esc::oracle_check::Statement;
using namespace esc::search;

namespace {

const QString kSqlEmpresa = QStringLiteral(
    "SELECT E.CODIGO_EMPRESA, E.RAZAO_SOCIAL, E.CIDADE || '-' || E.UF LOCALIDADE\n"
    "  FROM VARDO_FIS.EMPRESA E\n"
    " WHERE VARDO.PERMISSAO_EMPRESA(E.CODIGO_EMPRESA) = 1");

const QString kSqlLinha = QStringLiteral(
    "SELECT 0 SEL, LP.ID_LINHA_PRODUCAO, LP.DESCRICAO, LP.ATIVA ATIVO\n"
    "  FROM VARDO_PCP.LINHA_PRODUCAO LP\n"
    " WHERE LP.TIPO_PROCESSO = 'M'");

Statement statement(const QString& name, const EntradaPesquisa& e)
{
    const SqlMontado m = montaSql(e);
    // The dialogs bind the search value exactly when the text holds a search condition.
    return {name, m.texto(), e.pesquisa ? QStringList{kParametroPesquisa} : QStringList{}};
}

// Single choice: a search over RAZAO_SOCIAL with the given mode and case choice.
EntradaPesquisa busca(const QString& modo, Caixa caixa, const QString& palavra = QStringLiteral("vale"))
{
    EntradaPesquisa e;
    e.sql = kSqlEmpresa;
    e.orderField = QStringLiteral("RAZAO_SOCIAL");
    e.pesquisa = true;
    e.coluna = QStringLiteral("RAZAO_SOCIAL");
    e.modo = modo;
    e.palavra = palavra;
    e.caixa = caixa;
    return e;
}

const bool registered = esc::oracle_check::registerStatements("search", [] {
    std::vector<Statement> out;

    // The base query as Open leaves it, with and without an initial order.
    EntradaPesquisa base;
    base.sql = kSqlEmpresa;
    out.push_back(statement(QStringLiteral("base"), base));
    base.orderField = QStringLiteral(" RAZAO_SOCIAL ");
    out.push_back(statement(QStringLiteral("base_order"), base));

    // Every search mode (upper case), named by its position in the mode list.
    const QStringList modos = modosPesquisa();
    for (int i = 0; i < modos.size(); ++i)
        out.push_back(statement(QStringLiteral("modo_%1").arg(i), busca(modos[i], Caixa::Maiuscula)));
    // An operator with an empty word (binds NULL).
    out.push_back(statement(QStringLiteral("operador_vazio"), busca(QStringLiteral("="), Caixa::Maiuscula, {})));

    // The other two case choices, on a text and on an operator.
    out.push_back(statement(QStringLiteral("minuscula"), busca(QStringLiteral("Contendo"), Caixa::Minuscula)));
    out.push_back(statement(QStringLiteral("identico"), busca(QStringLiteral("Iniciado"), Caixa::Identico)));
    out.push_back(statement(QStringLiteral("identico_operador"), busca(QStringLiteral(">="), Caixa::Identico)));

    // A clicked title after a search, and without one.
    EntradaPesquisa titulo = busca(QStringLiteral("Contendo"), Caixa::Maiuscula);
    titulo.colunaTitulo = QStringLiteral("LOCALIDADE");
    out.push_back(statement(QStringLiteral("titulo"), titulo));
    titulo.pesquisa = false;
    titulo.colunaTitulo = QStringLiteral("CODIGO_EMPRESA");
    out.push_back(statement(QStringLiteral("titulo_sem_busca"), titulo));

    // Multiple choice: the search condition, then the active-flag line after the ORDER BY marker.
    EntradaPesquisa multipla;
    multipla.relatorio = true;
    multipla.sql = kSqlLinha;
    multipla.pesquisa = true;
    multipla.coluna = QStringLiteral("DESCRICAO");
    multipla.modo = QStringLiteral("Contendo");
    multipla.palavra = QStringLiteral("abate");
    multipla.campoAtivo = QStringLiteral("ATIVO");
    struct Filtro { const char* name; bool ativos, inativos; };
    for (const Filtro& f : {Filtro{"multipla_ativos", true, false}, Filtro{"multipla_inativos", false, true},
                            Filtro{"multipla_todos", true, true}}) {
        multipla.ativos = f.ativos;
        multipla.inativos = f.inativos;
        out.push_back(statement(QString::fromLatin1(f.name), multipla));
    }
    // A caller's query without an active flag: no filter bar, no filter line.
    multipla.sql = QStringLiteral("SELECT 0 SEL, E.CODIGO_EMPRESA, E.RAZAO_SOCIAL\n  FROM VARDO_FIS.EMPRESA E");
    multipla.campoAtivo.clear();
    multipla.modo = QStringLiteral("<>");
    multipla.caixa = Caixa::Identico;
    multipla.coluna = QStringLiteral("CODIGO_EMPRESA");
    multipla.palavra = QStringLiteral("3");
    out.push_back(statement(QStringLiteral("multipla_sem_filtro"), multipla));
    return out;
});

} // namespace
