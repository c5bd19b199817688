/*
 * Builds the SELECT text of a search dialog as a list of lines, wrapping the caller's query in an
 * outer SELECT and keeping two SQL comments as markers for where the condition and the order go. A
 * mode and a word become a comparison plus a value, and the value travels apart from the text as a
 * bound parameter. Edits find the markers by content, so the base lines must be made first.
 * montaSql runs the steps in order: base lines, condition, then the flag filter or a new ORDER BY.
 */
#include "search/PesquisaSql.h"

#include "platform/common/errors.h"

namespace esc::search {

// montaPredicado compares these strings literally, so a mode renamed here alone makes it throw
// EConvertError.
QStringList modosPesquisa()
{
    return {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
            QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="),
            QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<>")};
}

QString quoteIdentifier(const QString& name)
{
    QString q = name;
    // Doubling keeps an embedded quote from ending the identifier early: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

bool isPlainIdentifier(const QString& name)
{
    if (name.isEmpty())
        return false;
    auto letter = [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || c == QLatin1Char('_');
    };
    // The loop below also admits digits, $ and #, so the first character needs its own test: A1
    // passes, 1A does not.
    if (!letter(name[0]))
        return false;
    for (QChar c : name) {
        const bool ok = letter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('$')
            || c == QLatin1Char('#');
        if (!ok)
            return false;
    }
    return true;
}

QString asciiUpper(const QString& text)
{
    QString s = text;
    for (QChar& c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return s;
}

QString asciiLower(const QString& text)
{
    QString s = text;
    for (QChar& c : s)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() - 'A' + 'a');
    return s;
}

QString trimBlanks(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 0x20)
        ++b;
    // The e > b test ends the scan on blank text: for two spaces b and e are both 2 and the result
    // is empty.
    while (e > b && text[e - 1].unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

Predicado montaPredicado(const QString& operador, const QString& valor)
{
    // Trimmed before the wildcards are added, so " ab " with Iniciado binds "ab%".
    const QString texto = trimBlanks(valor);
    const QString param = QLatin1Char(':') + kParametroPesquisa;
    const QString like = QStringLiteral("LIKE ") + param;
    if (operador == QLatin1String("Iniciado"))
        return {like, texto + QLatin1Char('%')};
    if (operador == QLatin1String("Contendo"))
        return {like, QLatin1Char('%') + texto + QLatin1Char('%')};
    if (operador == QLatin1String("Finalizado"))
        return {like, QLatin1Char('%') + texto};
    // Any other mode is the comparison operator itself. Only the operators of the mode list may
    // reach the text.
    static const QStringList operadores = {QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="),
                                           QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<>")};
    if (!operadores.contains(operador))
        throw EConvertError(QStringLiteral("Modo de pesquisa inválido: \"%1\"").arg(operador));
    const QVariant v = texto.isEmpty() ? QVariant() : QVariant(texto);
    return {operador + QLatin1Char(' ') + param, v};
}

QString expressaoColuna(const QString& coluna, Caixa caixa)
{
    const QString q = quoteIdentifier(coluna);
    switch (caixa) {
    case Caixa::Maiuscula: return QStringLiteral("Upper(%1)").arg(q);
    case Caixa::Minuscula: return QStringLiteral("Lower(%1)").arg(q);
    case Caixa::Identico: break;
    }
    return q;
}

// Needs the same caixa as expressaoColuna, so that both sides of the comparison are folded alike:
// with Maiuscula, "ana" becomes "ANA" against Upper(column).
QString textoPesquisa(const QString& palavra, Caixa caixa)
{
    switch (caixa) {
    case Caixa::Maiuscula: return asciiUpper(palavra);
    case Caixa::Minuscula: return asciiLower(palavra);
    case Caixa::Identico: break;
    }
    return palavra;
}

QString condicaoPesquisa(const QString& coluna, Caixa caixa, const Predicado& p)
{
    return QStringLiteral("WHERE ") + expressaoColuna(coluna, caixa) + QLatin1Char(' ') + p.comparacao;
}

QString linhaOrderBy(const QString& coluna)
{
    return QStringLiteral("ORDER BY ") + quoteIdentifier(coluna.trimmed());
}

QStringList linhasBase(const QString& sql, const QString& orderField)
{
    // The query is one entry even when it spans several lines, so the WHERE marker starts at index
    // 3 and the ORDER BY marker at 4.
    QStringList l{QStringLiteral("SELECT * FROM ("), sql, QStringLiteral(")"), kMarcadorWhere, kMarcadorOrderBy};
    if (!orderField.trimmed().isEmpty())
        l << linhaOrderBy(orderField);
    return l;
}

QStringList linhasBaseRelatorio(const QString& sql)
{
    return {QStringLiteral("SELECT T.*  FROM ("), sql, QStringLiteral(") T "), kMarcadorWhere, kMarcadorOrderBy};
}

int ultimaLinhaCom(const QStringList& lines, const QString& marker)
{
    // The scan runs to the end because the caller's query may hold the same marker text, and the
    // wrapper's own marker comes after it.
    int found = 0;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(marker))
            found = i;
    return found;
}

void colocaCondicao(QStringList& lines, const QString& condicao)
{
    const int w = ultimaLinhaCom(lines, kMarcadorWhere);
    const int o = ultimaLinhaCom(lines, kMarcadorOrderBy);
    // On fresh base lines w is 3 and o is 4, so just the marker goes; after a search o is 5, so
    // the marker and the old condition both go. The index stays w because the following lines move
    // up.
    for (int n = o - w; n > 0 && w < lines.size(); --n)
        lines.removeAt(w);
    lines.insert(w, kMarcadorWhere);
    lines.insert(w + 1, condicao);
}

void colocaOrderBy(QStringList& lines, const QString& coluna)
{
    const int o = ultimaLinhaCom(lines, kMarcadorOrderBy);
    // This also drops an ORDER BY line that orderField added, so the new column replaces that
    // order.
    while (lines.size() > o)
        lines.removeLast();
    lines << kMarcadorOrderBy << QStringLiteral("ORDER BY ") + quoteIdentifier(coluna);
}

QString linhaFiltroAtivo(const QString& coluna, bool ativos, bool inativos)
{
    // Checked before the early return, so a bad name throws even when both flags are set.
    if (!isPlainIdentifier(coluna))
        throw EConvertError(QStringLiteral("Nome de coluna inválido para a situação ativo/inativo: \"%1\"").arg(coluna));
    if (ativos && inativos)
        return {};
    return QStringLiteral("AND %1 = %2").arg(coluna, ativos ? QStringLiteral("1") : QStringLiteral("0"));
}

SqlMontado montaSql(const EntradaPesquisa& e)
{
    SqlMontado r;
    r.linhas = e.relatorio ? linhasBaseRelatorio(e.sql) : linhasBase(e.sql, e.orderField);
    // The flag line continues a WHERE clause with AND: without a search it continues the condition
    // that keeps every row.
    const bool filtro = e.relatorio && !e.campoAtivo.isEmpty() && !linhaFiltroAtivo(e.campoAtivo, e.ativos, e.inativos).isEmpty();
    if ((e.pesquisa && e.coluna.isEmpty()) || (!e.pesquisa && filtro)) {
        // This condition has no parameter, so the word and mode go unused and r.valor stays null.
        colocaCondicao(r.linhas, kCondicaoSemColuna);
    } else if (e.pesquisa) {
        const Predicado p = montaPredicado(e.modo, textoPesquisa(e.palavra, e.caixa));
        colocaCondicao(r.linhas, condicaoPesquisa(e.coluna, e.caixa, p));
        r.valor = p.valor;
    }
    if (e.relatorio && !e.campoAtivo.isEmpty())
        r.linhas << linhaFiltroAtivo(e.campoAtivo, e.ativos, e.inativos);
    else if (!e.relatorio && !e.colunaTitulo.isEmpty())
        colocaOrderBy(r.linhas, e.colunaTitulo);
    return r;
}

} // namespace esc::search
