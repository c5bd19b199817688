// The statement texts: template expansion rules, and the schedule and legend built from one source.
#include "reports/escala_abate/escala_params.h"
#include "reports/escala_abate/escala_sql.h"

#include "platform/common/errors.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace esc::reports;

namespace {

// The map is captured by value, so the loader keeps working after the caller's temporary hash is
// gone. An unknown name throws esc::Exception instead of giving an empty template, and the
// "missing" case in ExpansionErrors rests on that.
SqlTemplateLoader fakeLoader(const QHash<QString, QStringList>& files)
{
    return [files](const QString& name) {
        if (!files.contains(name))
            throw esc::Exception(QStringLiteral("Unknown SQL template: %1").arg(name));
        return files.value(name);
    };
}

// Bind names in a text (outside string literals), upper-cased, as a set.
QSet<QString> bindNames(const QString& text)
{
    QSet<QString> out;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A doubled quote inside a literal flips the flag twice and leaves it as it was, so
        // 'a''b:c' yields no name.
        if (c == QLatin1Char('\'')) {
            inString = !inString;
            continue;
        }
        if (inString || c != QLatin1Char(':'))
            continue;
        qsizetype j = i + 1;
        while (j < text.size() && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('_')))
            ++j;
        // A colon with no name character after it adds nothing. For ":previsao = 0" the scan stops
        // at the blank and PREVISAO goes into the set.
        if (j > i + 1)
            out.insert(text.mid(i + 1, j - i - 1).toUpper());
        // The loop's own ++i then lands on the first character after the name, so a quote standing
        // right there still flips the flag.
        i = j - 1;
    }
    return out;
}

// Names are put in upper case to match bindNames, since the parameter list mixes cases (DATA,
// p_listar_gta_serie). A set hides a name given twice, so ParametersMatchTheText checks the list
// sizes as well.
QSet<QString> upperNames(const std::vector<BoundParam>& ps)
{
    QSet<QString> out;
    for (const auto& p : ps)
        out.insert(p.name.toUpper());
    return out;
}

} // namespace

TEST(SqlTemplate, ExpansionRules)
{
    // One set of templates exercises the rules together: a comment line disappears, a line tagged
    // for one variant survives only there and loses its tag and the blanks around it, and a marker
    // line gives way to the lines of the named template. SLOT=filler binds the name that the
    // indented marker in "part" refers to, so "  e" arrives through two levels. The indentation of
    // kept lines stays.
    const auto loader = fakeLoader({
        {QStringLiteral("top"), {QStringLiteral("-- documentation"), QStringLiteral("select a,"),
                                 QStringLiteral("  b, --#escala"), QStringLiteral("  c, --#legenda   "),
                                 QStringLiteral("--@part SLOT=filler"), QStringLiteral("from t")}},
        {QStringLiteral("part"), {QStringLiteral("  d,"), QStringLiteral("  --@SLOT")}},
        {QStringLiteral("filler"), {QStringLiteral("  e")}},
    });
    EXPECT_EQ(expandSqlTemplate(QStringLiteral("top"), SqlVariant::Escala, loader),
              (QStringList{"select a,", "  b,", "  d,", "  e", "from t"}));
    EXPECT_EQ(expandSqlTemplate(QStringLiteral("top"), SqlVariant::Legenda, loader),
              (QStringList{"select a,", "  c,", "  d,", "  e", "from t"}));
}

TEST(SqlTemplate, ExpansionErrors)
{
    // A template that includes itself must end in an exception, not in endless recursion. SLOT has
    // neither a binding nor a template of that name, and "nowhere" is unknown to the loader.
    const auto loader = fakeLoader({
        {QStringLiteral("cycle"), {QStringLiteral("--@cycle")}},
        {QStringLiteral("unbound"), {QStringLiteral("--@SLOT")}},
        {QStringLiteral("missing"), {QStringLiteral("--@nowhere")}},
    });
    for (const char* name : {"cycle", "unbound", "missing"})
        EXPECT_THROW(expandSqlTemplate(QString::fromLatin1(name), SqlVariant::Escala, loader), esc::Exception) << name;
    EXPECT_THROW(loadSqlTemplate(QStringLiteral("no_such_template")), esc::Exception);
}

TEST(EscalaSql, StatementsAreCleanText)
{
    for (const QStringList& sql : {escalaAbateSql(), legendaSql()}) {
        const QString text = sql.join(QLatin1Char('\n'));
        EXPECT_FALSE(text.contains(QStringLiteral("--"))) << "markers and comments are not sent";
        EXPECT_FALSE(text.trimmed().endsWith(QLatin1Char(';')));
        EXPECT_FALSE(text.contains(QStringLiteral("(+)")));
        // Both listings and the stages up to the return deduction.
        EXPECT_EQ(text.count(QStringLiteral("UNION ALL")), 1);
        for (const char* alias : {") TMP2", ") TMP3"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(alias))) << alias;
        EXPECT_TRUE(text.contains(QStringLiteral(":previsao = 0")));
        EXPECT_TRUE(text.contains(QStringLiteral(":previsao = 1")));
    }
}

TEST(EscalaSql, ScheduleHasEveryStage)
{
    const QString text = escalaAbateSql().join(QLatin1Char('\n'));
    for (const char* alias : {") TMP2", ") TMP3", ") z", ") TMP4", ") TMP5", ") TMP6", ") TMP8"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(alias))) << alias;
}

TEST(EscalaSql, ParametersMatchTheText)
{
    EscalaAbateOptions o;
    const QSet<QString> escala = bindNames(escalaAbateSql().join(QLatin1Char('\n')));
    const QSet<QString> legenda = bindNames(legendaSql().join(QLatin1Char('\n')));
    // Set equality fails in both directions: for a bind in the text that no parameter fills, and
    // for a parameter that the text does not use. The sizes agree with the difference checked
    // last: 8 less the 2 names only the schedule binds leaves 6.
    EXPECT_EQ(escala, upperNames(escalaAbateParams(o)));
    EXPECT_EQ(legenda, upperNames(legendaParams(o)));
    EXPECT_EQ(escalaAbateParams(o).size(), 8u);
    EXPECT_EQ(legendaParams(o).size(), 6u);
    EXPECT_EQ(escala - legenda, (QSet<QString>{"P_LISTAR_CURRAIS", "P_LISTAR_GTA_SERIE"}));
}

TEST(EscalaSql, ParameterValuesFollowTheOptions)
{
    EscalaAbateOptions o;
    o.codigoEmpresa = 3;
    o.linha = 7;
    o.data = QDate(2024, 5, 1);
    o.porSequencia = false;
    o.descontarDevolucoes = true;
    o.gta = true;
    o.previsao = true;
    // The hash is case-sensitive, so the lookups below must spell each name as escalaAbateParams
    // does. A missing key would read as 0 or a null date, neither of which is expected here, so a
    // lost parameter fails the test.
    QHash<QString, QVariant> v;
    for (const auto& p : escalaAbateParams(o))
        v.insert(p.name, p.value);
    EXPECT_EQ(v["CODIGO_EMPRESA"].toDouble(), 3);
    EXPECT_EQ(v["LINHA"].toDouble(), 7);
    EXPECT_EQ(v["DATA"].toDate(), QDate(2024, 5, 1));
    EXPECT_EQ(v["ORDENAR_SEQUENCIA"].toDouble(), 2);
    EXPECT_EQ(v["DESCONTAR_DEVOLUCOES"].toDouble(), 1);
    EXPECT_EQ(v["p_listar_gta_serie"].toDouble(), 1);
    EXPECT_EQ(v["P_LISTAR_CURRAIS"].toDouble(), 1);
    EXPECT_EQ(v["previsao"].toDouble(), 1);
    // These checks go by position, so reordering escalaAbateParams breaks them. Index 3 is the pen
    // order, 1 here against the 2 that porSequencia = false gave above.
    const auto defaults = escalaAbateParams(EscalaAbateOptions{});
    EXPECT_EQ(defaults[3].value.toDouble(), 1) << "pens by sequence";
    for (size_t i : {4u, 5u, 6u, 7u})
        EXPECT_EQ(defaults[i].value.toDouble(), 0) << defaults[i].name.toStdString();
}

// The legend's core is the schedule's own text up to its return deduction, with exactly the two
// stated changes: the destination description carried, and empty pens and guides instead of the
// two function calls. The schedule's later stages (numbers, ranges, order) do not reach a grouping.
TEST(EscalaSql, LegendCoreDiffersOnlyWhereItShould)
{
    const QStringList escala = escalaAbateSql();
    const QStringList legenda = legendaSql();
    const QStringList escalaCore = expandSqlTemplate(QStringLiteral("escala_deducao"), SqlVariant::Escala);
    const QStringList legendaCore = expandSqlTemplate(QStringLiteral("escala_deducao"), SqlVariant::Legenda);
    // Each statement holds its core as one block of lines.
    auto holds = [](const QStringList& text, const QStringList& block) {
        // The index is signed, so a block longer than the text simply gives no pass and the answer
        // is false.
        for (qsizetype i = 0; i + block.size() <= text.size(); ++i)
            if (text.mid(i, block.size()) == block)
                return true;
        return false;
    };
    EXPECT_TRUE(holds(escala, escalaCore));
    EXPECT_TRUE(holds(legenda, legendaCore));
    EXPECT_FALSE(legenda.join(QLatin1Char('\n')).contains(QStringLiteral("INDICE_SEQUENCIA")));
    // The two cores line by line.
    QStringList escalaOnly, legendaOnly;
    qsizetype li = 0, ei = 0;
    // Equal lines advance both sides. A differing legend line with DESCRICAO_DESTINO counts as an
    // insertion and advances the legend alone; any other difference counts as one line replaced by
    // one line and advances both. The order of the tests matters: without the insertion case
    // first, one added line would shift the two cores and make every later line look different.
    while (ei < escalaCore.size() && li < legendaCore.size()) {
        if (escalaCore[ei] == legendaCore[li]) {
            ++ei;
            ++li;
        } else if (legendaCore[li].contains(QStringLiteral("DESCRICAO_DESTINO"))) {
            legendaOnly << legendaCore[li++].trimmed();
        } else {
            escalaOnly << escalaCore[ei++].trimmed();
            legendaOnly << legendaCore[li++].trimmed();
        }
    }
    // The walk ends when either core runs out, so lines left over at the end of the other one show
    // up only here.
    ASSERT_EQ(ei, escalaCore.size());
    ASSERT_EQ(li, legendaCore.size());
    QStringList descricao, vazios;
    for (const QString& l : legendaOnly)
        (l.contains(QStringLiteral("DESCRICAO_DESTINO")) ? descricao : vazios) << l;
    // One pair for each of the two listings, in text order. The four schedule lines they replace
    // are checked next.
    EXPECT_EQ(vazios, (QStringList{"'' CURRAL,", "'' GTA,", "'' CURRAL,", "'' GTA,"}));
    for (const QString& l : escalaOnly)
        EXPECT_TRUE(l.contains(QStringLiteral("CURRAIS(")) || l.contains(QStringLiteral("GTA_LOTE_ABATE("))) << l.toStdString();
    EXPECT_EQ(escalaOnly.size(), 4);
    // Both listings' stage 1 add it in their lot table and list it; the grouping (select list and
    // key list) and the deduction pass it on.
    EXPECT_EQ(descricao.count(QStringLiteral("DA.DESCRICAO DESCRICAO_DESTINO,")), 2);
    EXPECT_EQ(descricao.size(), 2 * 2 + 3);
    // And the grouping select around the core.
    const QString text = legenda.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("group by  z.prioridade, z.sigla, z.descricao_destino")));
    EXPECT_TRUE(text.contains(QStringLiteral(",sum(QUANTIDADE_FEMEA + QUANTIDADE_MACHO) QUANTIDADE")));
}
