/*
 * Builds the SQL texts of the report as lists of lines. The schedule and legend texts come from
 * resource templates: a loader reads a template's lines, and a recursive expansion filters them by
 * variant and replaces includes in place. Slot bindings travel down the includes, while one output
 * list and one stack of open names are shared by the whole recursion. The three look-up texts are
 * written out directly and take no part in this.
 */
#include "reports/escala_abate/escala_sql.h"

#include "platform/common/errors.h"

#include <QFile>
#include <QHash>

// Resources of a static library must be registered by name from the global namespace.
static void initEscalaSqlResources()
{
    Q_INIT_RESOURCE(escala_abate_sql);
}

namespace esc::reports {

namespace {

const QString kEscalaMarker = QStringLiteral("--#escala");
const QString kLegendaMarker = QStringLiteral("--#legenda");
const QString kInclude = QStringLiteral("--@");
// Also bounds chains that never repeat a name: a 17th nested template raises the same error as a
// cycle.
constexpr int kMaxDepth = 16;

using Bindings = QHash<QString, QString>;

// The line without its trailing blanks.
QString chopTrailingSpace(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

// Appends the expansion of one template to `out`, depth first, so included lines land exactly
// where the include stood. `stack` holds only the templates still open, which lets the same
// template be included twice in a row but not inside itself.
void expandInto(QStringList& out, const QString& name, SqlVariant variant, const SqlTemplateLoader& loader,
                const Bindings& bindings, QStringList& stack)
{
    if (stack.contains(name) || stack.size() >= kMaxDepth)
        throw esc::Exception(QStringLiteral("SQL template include cycle: %1 -> %2").arg(stack.join(QStringLiteral(" -> ")), name));
    stack.push_back(name);
    const QStringList lines = loader(name);
    for (const QString& raw : lines) {
        const QString& line = raw;
        const QString trimmedEnd = chopTrailingSpace(line);
        // Markers are tested before includes and comments, so a marked line is emitted as text and
        // never expanded as an include.
        if (trimmedEnd.endsWith(kEscalaMarker) || trimmedEnd.endsWith(kLegendaMarker)) {
            const bool forEscala = trimmedEnd.endsWith(kEscalaMarker);
            if (forEscala != (variant == SqlVariant::Escala))
                continue;
            const qsizetype cut = trimmedEnd.size() - (forEscala ? kEscalaMarker.size() : kLegendaMarker.size());
            // The second trim drops the blanks between text and marker: "x,   --#escala" becomes
            // "x,".
            out.push_back(chopTrailingSpace(trimmedEnd.left(cut)));
            continue;
        }
        const QString t = line.trimmed();
        if (t.startsWith(kInclude)) {
            const QStringList words = t.mid(kInclude.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty())
                throw esc::Exception(QStringLiteral("SQL template %1: include without a name").arg(name));
            // A copy, so the included template inherits the outer slots and may override them
            // without affecting the lines after the include.
            Bindings inner = bindings;
            for (qsizetype i = 1; i < words.size(); ++i) {
                const qsizetype eq = words[i].indexOf(QLatin1Char('='));
                // Rejects a word without "=" or with nothing before it; "SLOT=" passes and binds
                // an empty name.
                if (eq <= 0)
                    throw esc::Exception(QStringLiteral("SQL template %1: bad slot binding '%2'").arg(name, words[i]));
                inner.insert(words[i].left(eq), words[i].mid(eq + 1));
            }
            QString target = words[0];
            // The target is looked up in the outer bindings, so a slot bound on this very line
            // counts only inside the include. With CORPO=itens bound outside, "--@CORPO" expands
            // itens; an unbound name without lower-case letters is an error, not a template name.
            if (bindings.contains(target))
                target = bindings.value(target);
            else if (target.toUpper() == target)
                throw esc::Exception(QStringLiteral("SQL template %1: slot %2 is not bound").arg(name, target));
            expandInto(out, target, variant, loader, inner, stack);
            continue;
        }
        // Must follow the include test, since includes start with "--" too.
        if (t.startsWith(QStringLiteral("--")))
            continue;
        out.push_back(line);
    }
    stack.pop_back();
}

} // namespace

QStringList loadSqlTemplate(const QString& name)
{
    // The static runs the registration once, before the first resource is opened.
    static const bool registered = (initEscalaSqlResources(), true);
    (void)registered;
    QFile f(QStringLiteral(":/escala_abate/sql/%1.sql").arg(name));
    if (!f.open(QIODevice::ReadOnly))
        throw esc::Exception(QStringLiteral("Unknown SQL template: %1").arg(name));
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Drops the final newline, which would otherwise yield an empty last line: "a\nb\n" gives two
    // lines.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

QStringList expandSqlTemplate(const QString& name, SqlVariant variant, const SqlTemplateLoader& loader)
{
    QStringList out;
    QStringList stack;
    expandInto(out, name, variant, loader, {}, stack);
    return out;
}

// The two statements are expanded once, on first use, and shared from then on.
QStringList escalaAbateSql()
{
    // If expansion throws, the static stays uninitialised and the next call tries again.
    static const QStringList text = expandSqlTemplate(QStringLiteral("escala_abate"), SqlVariant::Escala);
    return text;
}

QStringList legendaSql()
{
    static const QStringList text = expandSqlTemplate(QStringLiteral("legenda"), SqlVariant::Legenda);
    return text;
}

// Parameter 0 compares each company with itself and so keeps them all; null equals nothing and
// leaves only the "<Todas>" row. That row shares campo_ordem 1 with the current company's lines,
// and its company 0 sorts it ahead of positive codes.
QStringList linhaProducaoSql()
{
    return {
        QStringLiteral("select *"),
        QStringLiteral("from (select l.id_linha_producao,"),
        QStringLiteral("l.codigo_empresa,"),
        QStringLiteral("l.descricao descricao,"),
        QStringLiteral("decode(l.codigo_empresa, vardo.pkg_vardo.get_empresa, 1, 2) campo_ordem"),
        QStringLiteral("from vardo_pcp.linha_producao l, vardo_fis.empresa e"),
        QStringLiteral("where l.codigo_empresa = e.codigo_empresa"),
        QStringLiteral("and l.ativa = 1"),
        QStringLiteral("and vardo.permissao_empresa(e.codigo_empresa) = 1"),
        QStringLiteral("and l.tipo_processo = 'M'"),
        QStringLiteral("and e.codigo_empresa = DECODE(:codigo_empresa,0,e.codigo_empresa,:codigo_empresa)"),
        QStringLiteral("UNION ALL"),
        QStringLiteral("SELECT 0 id_linha_producao,"),
        QStringLiteral("0 codigo_empresa,"),
        QStringLiteral("'<Todas>' descricao,"),
        QStringLiteral("1 campo_ordem"),
        QStringLiteral("FROM dual)"),
        QStringLiteral("order by campo_ordem, codigo_empresa, descricao"),
    };
}

QStringList empresaSql()
{
    return {
        QStringLiteral("SELECT *"),
        QStringLiteral("FROM("),
        QStringLiteral("SELECT codigo_empresa Codigo,"),
        QStringLiteral("razao_social Razao_Social,"),
        QStringLiteral("'('||codigo_empresa|| ') ' || razao_social empresa"),
        QStringLiteral("FROM vardo_fis.empresa"),
        QStringLiteral("WHERE vardo.permissao_empresa(codigo_empresa) = 1"),
        QStringLiteral("UNION ALL"),
        QStringLiteral("SELECT 0 Codigo,"),
        QStringLiteral("'<Todas>' Razao_social,"),
        QStringLiteral("'<Todas>' empresa"),
        QStringLiteral("FROM dual"),
        QStringLiteral(")"),
        QStringLiteral("ORDER BY Codigo"),
    };
}

// Unlike in the line look-up, 0 has no special meaning here: it is compared as a plain company
// code.
QStringList dataEmissaoSql()
{
    return {
        QStringLiteral("select data_emissao_relatorio"),
        QStringLiteral("  from vardo_pec.parametros"),
        QStringLiteral("  where codigo_empresa = :codigo_empresa"),
    };
}

} // namespace esc::reports
