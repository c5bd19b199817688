#pragma once
// Query text of the search dialogs: the caller's query wrapped between marker lines, the search
// condition (its value always a bound parameter) and the ORDER BY line, edited by position.
//
// Every column name that reaches the text is written as a double-quoted identifier; the only name
// written unquoted, the active-flag column, must be a plain identifier.
#include <QString>
#include <QStringList>
#include <QVariant>

// Style of the search dialogs.
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

namespace esc::search {

inline const QString kMarcadorWhere = QStringLiteral("/* Clausula WHERE */");
inline const QString kMarcadorOrderBy = QStringLiteral("/* Clausula ORDER BY */");
// The condition of a search without a column to search (the column list is empty): every row;
// the active-flag line can still continue it with AND.
inline const QString kCondicaoSemColuna = QStringLiteral("WHERE 1 = 1");
// Name of the bound parameter that carries the search value.
inline const QString kParametroPesquisa = QStringLiteral("PESQUISA_VALOR");

// The search modes, in the order of the mode list.
QStringList modosPesquisa();

// The case choice of the search bar.
enum class Caixa { Maiuscula, Minuscula, Identico };

// "name" with embedded double quotes doubled.
QString quoteIdentifier(const QString& name);
// [A-Za-z_][A-Za-z0-9_$#]*
bool isPlainIdentifier(const QString& name);

// Case change of the letters a-z / A-Z only; every other character stays as it is.
QString asciiUpper(const QString& text);
QString asciiLower(const QString& text);
// Leading and trailing blanks and control characters removed.
QString trimBlanks(const QString& text);

// The comparison of a search condition and the value bound to it.
struct Predicado {
    QString comparacao; // e.g. "LIKE :PESQUISA_VALOR"
    QVariant valor;     // a string, or a null string when an operator gets an empty text
};

// Comparison for a mode ("Iniciado", "Contendo", "Finalizado" or an operator) and a search text.
// An operator with an empty (trimmed) text binds NULL, so "=" matches nothing, as on Oracle where
// the empty string is null.
Predicado montaPredicado(const QString& operador, const QString& valor);

// Column expression and search text for a case choice.
QString expressaoColuna(const QString& coluna, Caixa caixa);
QString textoPesquisa(const QString& palavra, Caixa caixa);

// "WHERE <column expression> <comparison>".
QString condicaoPesquisa(const QString& coluna, Caixa caixa, const Predicado& p);
// "ORDER BY "<column>"" (the name trimmed).
QString linhaOrderBy(const QString& coluna);

// Base lines of the single-choice dialog; an ORDER BY line follows when `orderField` is not blank.
QStringList linhasBase(const QString& sql, const QString& orderField = {});
// Base lines of the multiple-choice dialog.
QStringList linhasBaseRelatorio(const QString& sql);

// Index of the last line containing `marker`; 0 when none does.
int ultimaLinhaCom(const QStringList& lines, const QString& marker);
// Replaces the search condition: the previous WHERE marker and condition go, the WHERE marker and
// `condicao` are inserted where the WHERE marker was.
void colocaCondicao(QStringList& lines, const QString& condicao);
// Replaces everything from the ORDER BY marker on by the marker and an ORDER BY line for `coluna`.
void colocaOrderBy(QStringList& lines, const QString& coluna);
// The active-flag filter line: "AND <coluna> = 1" (only active), "= 0" (only inactive), or an
// empty line (both). `coluna` must be a plain identifier (EConvertError otherwise).
QString linhaFiltroAtivo(const QString& coluna, bool ativos, bool inativos);

// One statement as the dialogs assemble it, for given inputs (for inspection and grammar checks).
struct EntradaPesquisa {
    bool relatorio = false;       // multiple-choice dialog layout
    QString sql;                  // the caller's query
    QString orderField;           // single choice: order given to Open
    bool pesquisa = false;        // a search condition is present (without one, a filter line
                                  // continues the condition that keeps every row)
    QString coluna;               // search column (empty: none to search, every row)
    QString modo = QStringLiteral("Contendo");
    QString palavra;
    Caixa caixa = Caixa::Maiuscula;
    QString colunaTitulo;         // single choice: a clicked title (after the search)
    QString campoAtivo;           // multiple choice: active-flag column; empty = no filter bar
    bool ativos = true, inativos = false;
};

struct SqlMontado {
    QStringList linhas;
    QVariant valor; // value bound to :PESQUISA_VALOR (null: SQL NULL, or no search condition)
    QString texto() const { return linhas.join(QLatin1Char('\n')); }
};

SqlMontado montaSql(const EntradaPesquisa& e);

} // namespace esc::search
