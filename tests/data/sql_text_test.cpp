// Tokenizer, parameter names and the Oracle-to-SQLite translation.
#include "platform/common/errors.h"
#include "platform/data/sqllexer.h"
#include "platform/data/sqltranslate.h"

#include <gtest/gtest.h>

using namespace esc::data;

namespace {

// Flattens the token list into one string of kind[text] items joined by single spaces, so a
// failing case shows the whole sequence at once: `a.b` gives "id[a] op[.] id[b]".
QString kindsOf(const QString& sql)
{
    // Indexed by the numeric value of Token::kind, so the labels must stay in the enum's order. A
    // kind added to the enum needs its label at the same position here.
    static const char* const names[] = {"ws", "id", "qid", "str", "num", "lc", "bc", "bind", "op"};
    QStringList out;
    for (const Token& t : tokenizeSql(sql))
        out << QStringLiteral("%1[%2]").arg(QLatin1String(names[int(t.kind)]), t.text);
    return out.join(QLatin1Char(' '));
}

struct LexCase {
    // Read as UTF-8 by the test, which is what lets the identifier SÃO_1$# arrive as real letters.
    const char* sql;
    const char* tokens;
};

class LexerTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, Tokens)
{
    const LexCase& c = GetParam();
    const QString sql = QString::fromUtf8(c.sql);
    EXPECT_EQ(kindsOf(sql).toStdString(), c.tokens);
    // The texts are glued back together because a kind list alone could look right while a
    // character was lost. Whitespace, comments and unterminated strings must all come back as
    // tokens for this to hold.
    QString joined;
    for (const Token& t : tokenizeSql(sql))
        joined += t.text;
    EXPECT_EQ(joined, sql) << "tokens must cover the input exactly";
}

// Covers the places where a colon or quote could mislead the lexer. In "x:=:y" the two-character
// := is taken first and only the second colon starts a bind. A line comment ends before its
// newline, which becomes a separate ws token, while an unclosed string or block comment runs to
// the end of the input.
INSTANTIATE_TEST_SUITE_P(Sql, LexerTable, ::testing::Values(
    LexCase{"a.b", "id[a] op[.] id[b]"},
    LexCase{"x:=:y", "id[x] op[:=] bind[:y]"},
    LexCase{"'it''s :p'", "str['it''s :p']"},
    LexCase{"\"A \"\"b\"\"\" q", "qid[\"A \"\"b\"\"\"] ws[ ] id[q]"},
    LexCase{"1.5e-3 .5 10", "num[1.5e-3] ws[ ] num[.5] ws[ ] num[10]"},
    LexCase{"-- c :p\nx", "lc[-- c :p] ws[\n] id[x]"},
    LexCase{"/* :p */x", "bc[/* :p */] id[x]"},
    LexCase{"a<>b||c<=d", "id[a] op[<>] id[b] op[||] id[c] op[<=] id[d]"},
    LexCase{"'open", "str['open]"},
    LexCase{"/* open", "bc[/* open]"},
    LexCase{"SÃO_1$#", "id[SÃO_1$#]"},
    LexCase{":1+:name_2", "bind[:1] op[+] bind[:name_2]"},
    LexCase{"t.*", "id[t] op[.] op[*]"}));

struct ParamCase {
    const char* sql;
    // Expected names without the colon, in order of first appearance.
    QStringList names;
};

class ParamNames : public ::testing::TestWithParam<ParamCase> {};

// Names are matched without regard to case and the first spelling wins: ":a, :B, :A" yields a and
// B, since :A repeats :a.
TEST_P(ParamNames, FirstSpellingOnceEach)
{
    EXPECT_EQ(sqlParamNames(QString::fromUtf8(GetParam().sql)), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Sql, ParamNames, ::testing::Values(
    ParamCase{"select :a, :B, :A from t", {"a", "B"}},
    ParamCase{"where x = ':c' and y = :d", {"d"}},
    ParamCase{"-- :e\n/* :f */ \":g\" = :h", {"h"}},
    ParamCase{"begin x := 1; end;", {}},
    ParamCase{"select 'a:b', :Emp, :EMP, :emp from dual", {"Emp"}},
    ParamCase{"to_char(d, 'hh24:mi:ss')", {}}));

struct TranslateCase {
    const char* oracle;
    // One entry per resulting statement, because a block holding several calls becomes several
    // SELECTs.
    QStringList sqlite;
};

class Translation : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(Translation, Statements)
{
    EXPECT_EQ(translateOracleToSqlite(QString::fromUtf8(GetParam().oracle)), GetParam().sqlite);
}

// Worked block: "VARDO.A(1, USER); null; VARDO.PKG.B;" gives two statements. The null step
// disappears, USER becomes escala_user() inside the arguments, and B gains empty parentheses. In
// the role cases an unquoted role name is raised to upper case while a quoted one keeps its case,
// and the password loses its Oracle quoting before being quoted again: "s3cr'et" ends up as
// 's3cr''et'.
INSTANTIATE_TEST_SUITE_P(Sql, Translation, ::testing::Values(
    // Routine names.
    TranslateCase{"select VARDO.PKG_VARDO.GET_EMPRESA from dual",
                  {"select vardo__pkg_vardo__get_empresa() from dual"}},
    TranslateCase{"select VARDO.PKG_VARDO.Get_Empresa EMPRESA from dual",
                  {"select vardo__pkg_vardo__get_empresa() EMPRESA from dual"}},
    TranslateCase{"select VARDO_PEC.PKG_LOTE_ABATE.F(l.codigo, 2) from VARDO_PEC.LOTE_ABATE l",
                  {"select vardo_pec__pkg_lote_abate__f(l.codigo, 2) from VARDO_PEC.LOTE_ABATE l"}},
    TranslateCase{"where VARDO.PERMISSAO_EMPRESA (l.codigo_empresa) = 1",
                  {"where vardo__permissao_empresa (l.codigo_empresa) = 1"}},
    TranslateCase{"insert into VARDO_PEC.T (a) values (1)", {"insert into VARDO_PEC.T (a) values (1)"}},
    TranslateCase{"where a.x = b.y(+) and B.Z ( + )= 1", {"where a.x = b.y(+) and B.Z ( + )= 1"}},
    TranslateCase{"select t.* , \"VARDO\".PKG.F from x", {"select t.* , \"VARDO\".PKG.F from x"}},
    // Pseudo-columns only when standalone and unquoted.
    TranslateCase{"SELECT SYSDATE \"Data\" FROM DUAL", {"SELECT escala_sysdate() \"Data\" FROM DUAL"}},
    TranslateCase{"select user, t.user, \"USER\", :user, 'USER' from t",
                  {"select escala_user(), t.user, \"USER\", :user, 'USER' from t"}},
    TranslateCase{"select usuario, sysdate_x from t", {"select usuario, sysdate_x from t"}},
    // Strings, comments and quoted names that look like translatable text stay as written.
    TranslateCase{"select 'VARDO.PKG.F SYSDATE' /* A.B.C USER */ -- X.Y.Z\n, \"A.B.C\" from dual",
                  {"select 'VARDO.PKG.F SYSDATE' /* A.B.C USER */ -- X.Y.Z\n, \"A.B.C\" from dual"}},
    TranslateCase{"SELECT * FROM (\nselect 1 from dual\n)\n/* Clausula WHERE */\n/* Clausula ORDER BY */",
                  {"SELECT * FROM (\nselect 1 from dual\n)\n/* Clausula WHERE */\n/* Clausula ORDER BY */"}},
    // Anonymous blocks.
    TranslateCase{"BEGIN VARDO.PKG_VARDO.SET_EMPRESA(:empresa); END;", {"SELECT vardo__pkg_vardo__set_empresa(:empresa)"}},
    TranslateCase{"BEGIN VARDO.SET_NLS_PARAMETERS; END;", {"SELECT vardo__set_nls_parameters()"}},
    TranslateCase{"begin\n  VARDO.A(1, USER);\n  null;\n  VARDO.PKG.B;\nend;\n/",
                  {"SELECT vardo__a(1, escala_user())", "SELECT vardo__pkg__b()"}},
    TranslateCase{"BEGIN P('x;y'); END", {"SELECT p('x;y')"}},
    // Role.
    TranslateCase{"SET ROLE VARDO_USER IDENTIFIED BY \"s3cr'et\"", {"SELECT escala_set_role('VARDO_USER', 's3cr''et')"}},
    TranslateCase{"set role vardo_user identified by Plain;", {"SELECT escala_set_role('VARDO_USER', 'Plain')"}},
    TranslateCase{"SET ROLE \"MixedRole\" IDENTIFIED BY \"a\"\"b\"", {"SELECT escala_set_role('MixedRole', 'a\"b')"}}));

// A block must consist of plain calls closed by END. Refused here are an assignment, a missing
// END, text after the end, a nested block and a call used inside an expression; each has to throw
// instead of returning a partial translation.
TEST(Translation, BlocksWithOtherStatementsAreRefused)
{
    for (const char* sql : {"BEGIN x := 1; END;", "BEGIN VARDO.A(1)", "BEGIN VARDO.A(1); END; garbage",
                            "BEGIN BEGIN VARDO.A; END; END;", "BEGIN VARDO.A(1) + 2; END;"})
        EXPECT_THROW(translateOracleToSqlite(QString::fromUtf8(sql)), esc::EDatabaseError) << sql;
}

// Each quote is doubled and the result wrapped in quotes, so the three quotes in a'b'' become six
// between the outer pair. A null QString gives an empty literal, not the keyword NULL.
TEST(Translation, QuoteLiteral)
{
    EXPECT_EQ(sqlQuoteLiteral(QStringLiteral("a'b''")), QStringLiteral("'a''b'''''"));
    EXPECT_EQ(sqlQuoteLiteral(QString()), QStringLiteral("''"));
}

} // namespace
