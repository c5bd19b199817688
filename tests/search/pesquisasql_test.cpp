/*
 * Checks the text builder behind the search dialogs, from its small helpers up to whole
 * statements. The helpers quote names, change case and trim; montaPredicado turns a mode and a
 * word into a comparison plus a bound value; montaSql puts these into a list of lines around the
 * caller's SELECT. The typed word is expected in the separate value, with the text holding just
 * :PESQUISA_VALOR. Most tests compare strings and need no database; the last one runs the built
 * text on the fixture's connection.
 */
#include "fixture.h"

#include "platform/common/errors.h"
#include "search/PesquisaSql.h"

#include <gtest/gtest.h>

using namespace esc::search;
using searchtest::SearchDb;

TEST(PesquisaSql, QuotesIdentifiersAndChecksPlainNames)
{
    EXPECT_EQ(quoteIdentifier(QStringLiteral("NOME")), QStringLiteral("\"NOME\""));
    // An inner quote is doubled, so A"B becomes "A""B" and the name cannot end its own quoting
    // early.
    EXPECT_EQ(quoteIdentifier(QStringLiteral("A\"B")), QStringLiteral("\"A\"\"B\""));
    EXPECT_EQ(quoteIdentifier(QStringLiteral("x\") OR 1=1 --")), QStringLiteral("\"x\"\") OR 1=1 --\""));

    struct Case { const char* name; bool plain; };
    // A plain name starts with an ASCII letter or underscore; digits, $ and # may follow. The
    // empty name is refused, and so is an accented letter, which is why the cases are read as
    // UTF-8.
    for (const Case& c : {Case{"ATIVO", true}, Case{"_flag$1#", true}, Case{"a", true}, Case{"", false},
                          Case{"1ATIVO", false}, Case{"ATIVO = 1 OR 1", false}, Case{"\"ATIVO\"", false},
                          Case{"AT-IVO", false}, Case{"ATIVÕ", false}})
        EXPECT_EQ(isPlainIdentifier(QString::fromUtf8(c.name)), c.plain) << c.name;
}

TEST(PesquisaSql, CaseChangeTouchesAsciiLettersOnly)
{
    // ç and ã keep their case while the letters around them change.
    EXPECT_EQ(asciiUpper(QStringLiteral("ação b1")), QStringLiteral("AçãO B1"));
    EXPECT_EQ(asciiLower(QStringLiteral("AÇÃO B1")), QStringLiteral("aÇÃo b1"));
    // Blanks go from both ends, tab and line breaks included; the one inside the text stays.
    EXPECT_EQ(trimBlanks(QStringLiteral("\t an a \r\n")), QStringLiteral("an a"));
}

TEST(PesquisaSql, PredicadoBindsTheTrimmedValue)
{
    // A null value here means the parameter is expected to bind NULL. With LIKE an empty word
    // still gives a pattern, %%, but with an operator it gives NULL.
    struct Case { const char* mode; const char* word; const char* comparison; QVariant value; };
    const Case cases[] = {
        {"Iniciado", " an ", "LIKE :PESQUISA_VALOR", QStringLiteral("an%")},
        {"Contendo", "an", "LIKE :PESQUISA_VALOR", QStringLiteral("%an%")},
        {"Finalizado", "an", "LIKE :PESQUISA_VALOR", QStringLiteral("%an")},
        {"Contendo", "", "LIKE :PESQUISA_VALOR", QStringLiteral("%%")},
        {"=", " 10 ", "= :PESQUISA_VALOR", QStringLiteral("10")},
        {"<>", "x' OR '1'='1", "<> :PESQUISA_VALOR", QStringLiteral("x' OR '1'='1")},
        {"=", "  ", "= :PESQUISA_VALOR", QVariant()},
        {">=", "", ">= :PESQUISA_VALOR", QVariant()},
    };
    for (const Case& c : cases) {
        const Predicado p = montaPredicado(QString::fromUtf8(c.mode), QString::fromUtf8(c.word));
        EXPECT_EQ(p.comparacao, QString::fromUtf8(c.comparison)) << c.mode << " " << c.word;
        // Nullness is compared on its own because a null QVariant also reads as an empty string,
        // so the text comparison below could not tell NULL from "".
        EXPECT_EQ(p.valor.isNull(), c.value.isNull()) << c.mode << " " << c.word;
        if (!c.value.isNull()) {
            EXPECT_EQ(p.valor.toString(), c.value.toString()) << c.mode;
        }
    }
    // The mode is compared exactly; nothing but the listed operators reaches the text.
    EXPECT_THROW(montaPredicado(QStringLiteral("contendo"), QStringLiteral("a")), esc::EConvertError);
    EXPECT_THROW(montaPredicado(QStringLiteral("= 1 OR 1 ="), QStringLiteral("a")), esc::EConvertError);
}

TEST(PesquisaSql, SingleChoiceTextLayout)
{
    EntradaPesquisa e;
    e.sql = QStringLiteral("SELECT ID, NOME\nFROM PESSOA");
    // The blanks around the field must go before quoting, or the quoted name would include them.
    e.orderField = QStringLiteral(" NOME ");
    EXPECT_EQ(montaSql(e).linhas,
              (QStringList{"SELECT * FROM (", "SELECT ID, NOME\nFROM PESSOA", ")", "/* Clausula WHERE */",
                           "/* Clausula ORDER BY */", "ORDER BY \"NOME\""}));

    e.pesquisa = true;
    e.coluna = QStringLiteral("NOME");
    e.modo = QStringLiteral("Iniciado");
    e.palavra = QStringLiteral("ana");
    // Once a search is on, the order comes from colunaTitulo: ID replaces the NOME still held in
    // orderField.
    e.colunaTitulo = QStringLiteral("ID");
    const SqlMontado m = montaSql(e);
    EXPECT_EQ(m.linhas,
              (QStringList{"SELECT * FROM (", "SELECT ID, NOME\nFROM PESSOA", ")", "/* Clausula WHERE */",
                           "WHERE Upper(\"NOME\") LIKE :PESQUISA_VALOR", "/* Clausula ORDER BY */", "ORDER BY \"ID\""}));
    // The word is uppercased to match Upper() around the column: ana with Iniciado becomes ANA%.
    EXPECT_EQ(m.valor.toString(), QStringLiteral("ANA%"));
}

TEST(PesquisaSql, ConditionAndOrderAreReplacedNotAccumulated)
{
    QStringList l = linhasBase(QStringLiteral("SELECT 1 A FROM DUAL"), QStringLiteral("A"));
    // Each call fills the line after its marker comment. The second call must overwrite that line,
    // since two WHERE lines would break the statement.
    colocaCondicao(l, QStringLiteral("WHERE \"A\" = :PESQUISA_VALOR"));
    colocaCondicao(l, QStringLiteral("WHERE Lower(\"A\") LIKE :PESQUISA_VALOR"));
    colocaOrderBy(l, QStringLiteral("B\"C"));
    colocaOrderBy(l, QStringLiteral("A"));
    EXPECT_EQ(l, (QStringList{"SELECT * FROM (", "SELECT 1 A FROM DUAL", ")", "/* Clausula WHERE */",
                              "WHERE Lower(\"A\") LIKE :PESQUISA_VALOR", "/* Clausula ORDER BY */", "ORDER BY \"A\""}));
}

TEST(PesquisaSql, MultipleChoiceTextWithActiveFilter)
{
    EntradaPesquisa e;
    // This flag selects the other layout: the inner query gets the alias T, and the active filter
    // stands where the ORDER BY line would be.
    e.relatorio = true;
    e.sql = QStringLiteral("SELECT 0 SEL, ID, ATIVO FROM PESSOA");
    e.pesquisa = true;
    e.coluna = QStringLiteral("ID");
    e.modo = QStringLiteral("=");
    // Identico leaves the column bare, without Upper() or Lower() around it.
    e.caixa = Caixa::Identico;
    e.campoAtivo = QStringLiteral("ATIVO");

    struct Case { bool ativos, inativos; const char* line; };
    // With both flags set nothing is filtered, yet an empty last line remains, so the list has
    // seven lines in each case.
    for (const Case& c : {Case{true, false, "AND ATIVO = 1"}, Case{false, true, "AND ATIVO = 0"}, Case{true, true, ""}}) {
        e.ativos = c.ativos;
        e.inativos = c.inativos;
        const SqlMontado m = montaSql(e);
        EXPECT_EQ(m.linhas,
                  (QStringList{"SELECT T.*  FROM (", e.sql, ") T ", "/* Clausula WHERE */",
                               "WHERE \"ID\" = :PESQUISA_VALOR", "/* Clausula ORDER BY */", QString::fromUtf8(c.line)}));
        EXPECT_TRUE(m.valor.isNull()); // empty word with an operator binds NULL
    }
    // The flag's name goes into the text unquoted, so a name that is not plain must throw instead
    // of being built in.
    e.campoAtivo = QStringLiteral("ATIVO = 1 OR 1");
    EXPECT_THROW(montaSql(e), esc::EConvertError);

    // No column to search: a condition that keeps every row, still continued by the flag line.
    e.campoAtivo = QStringLiteral("ATIVO");
    e.ativos = true;
    e.inativos = false;
    e.coluna.clear();
    const SqlMontado m = montaSql(e);
    EXPECT_EQ(m.linhas, (QStringList{"SELECT T.*  FROM (", e.sql, ") T ", "/* Clausula WHERE */", "WHERE 1 = 1",
                                     "/* Clausula ORDER BY */", "AND ATIVO = 1"}));
    EXPECT_TRUE(m.valor.isNull());
}

TEST_F(SearchDb, ActiveFilterWithoutASearchIsValidSqlWhateverTheFlagIsCalled)
{
    // The filter line continues a WHERE clause: without a search it continues the condition that
    // keeps every row. Run on the fixture database, so the database judges the text.
    struct Case {
        const char* sql;
        const char* flag;
        bool ativos, inativos;
        // The counts fit together: 3 active and 2 inactive rows make the 5 expected when both
        // flags are set.
        int rows;
    };
    const Case cases[] = {
        {"SELECT 0 SEL, ID, ATIVO AS SITUACAO FROM PESSOA", "SITUACAO", true, false, 3},
        {"SELECT 0 SEL, ID, ATIVO AS FL_ATIVO FROM PESSOA", "FL_ATIVO", false, true, 2},
        {"SELECT 0 SEL, ID, ATIVO FROM PESSOA", "ATIVO", true, false, 3},
        {"SELECT 0 SEL, ID, ATIVO AS SITUACAO FROM PESSOA", "SITUACAO", true, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " / " + c.flag);
        EntradaPesquisa e;
        e.relatorio = true;
        e.sql = QString::fromUtf8(c.sql);
        e.campoAtivo = QString::fromUtf8(c.flag);
        e.ativos = c.ativos;
        e.inativos = c.inativos;
        // pesquisa is not set here, so the WHERE line has to come from montaSql itself for the AND
        // line to follow it.
        const SqlMontado m = montaSql(e);
        esc::data::Query q(conn_.get());
        q.setSqlText(m.texto());
        // If openAll throws, the assignment is not reached and -1 remains, so a failed statement
        // cannot pass for an empty result.
        int rows = -1;
        EXPECT_TRUE(esc::app::guarded([&] { rows = int(q.openAll().rows.size()); })) << m.texto().toStdString();
        EXPECT_EQ(rows, c.rows) << m.texto().toStdString();
    }
    EXPECT_TRUE(errors_->isEmpty()) << errors_->join(QLatin1Char('\n')).toStdString();
}
