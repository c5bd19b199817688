#include "platform/data/sqltranslate.h"

#include "platform/common/errors.h"
#include "platform/data/sqllexer.h"

namespace esc::data {

namespace {

using Tokens = std::vector<Token>;

// Index of the next token at or after `i` that is not whitespace or a comment (`end` when none).
size_t nextSignificant(const Tokens& t, size_t i, size_t end)
{
    while (i < end && t[i].isTrivia())
        ++i;
    return i;
}

// Index of the previous significant token before `i`, or -1.
long prevSignificant(const Tokens& t, size_t i, size_t begin)
{
    long k = long(i) - 1;
    while (k >= long(begin) && t[size_t(k)].isTrivia())
        --k;
    return k;
}

// A dotted name starting at `i`: unquoted identifiers joined by "." with nothing in between.
// Returns the index after the name and the parts. A name that touches a quoted part or a "*"
// ("VARDO".X, t.*) is reported as not plain.
struct DottedName {
    size_t end = 0;
    QStringList parts;
    bool plain = true;
};

DottedName readDottedName(const Tokens& t, size_t i, size_t end)
{
    DottedName d;
    d.parts << t[i].text;
    size_t j = i + 1;
    while (j + 1 < end && t[j].isOp(u".")) {
        if (t[j + 1].kind == TokenKind::Identifier) {
            d.parts << t[j + 1].text;
            j += 2;
        } else {
            d.plain = false;
            break;
        }
    }
    d.end = j;
    if (i > 0 && t[i - 1].isOp(u"."))
        d.plain = false; // continuation of a name that began with a quoted part
    return d;
}

QString routineName(const QStringList& parts)
{
    return parts.join(QStringLiteral("__")).toLower();
}

// Keywords after which a two-part name with "(" is a table with a column list, not a call.
bool introducesTable(const Token& t)
{
    return t.isWord(u"INTO") || t.isWord(u"TABLE") || t.isWord(u"REFERENCES");
}

// Applies the name rules to tokens [begin, end) and returns the text.
QString translateRange(const Tokens& t, size_t begin, size_t end)
{
    QString out;
    size_t i = begin;
    while (i < end) {
        const Token& tok = t[i];
        if (tok.kind != TokenKind::Identifier) {
            out += tok.text;
            ++i;
            continue;
        }
        const DottedName d = readDottedName(t, i, end);
        if (!d.plain) {
            for (size_t k = i; k < d.end; ++k)
                out += t[k].text;
            i = d.end;
            continue;
        }
        const size_t after = nextSignificant(t, d.end, end);
        bool callFollows = after < end && t[after].isOp(u"(");
        if (callFollows) { // Oracle's outer-join mark "col(+)" is not a call
            const size_t plus = nextSignificant(t, after + 1, end);
            const size_t close = plus < end ? nextSignificant(t, plus + 1, end) : end;
            if (plus < end && t[plus].isOp(u"+") && close < end && t[close].isOp(u")"))
                callFollows = false;
        }
        if (d.parts.size() == 1) {
            if (tok.isWord(u"USER"))
                out += QStringLiteral("escala_user()");
            else if (tok.isWord(u"SYSDATE"))
                out += QStringLiteral("escala_sysdate()");
            else
                out += tok.text;
        } else if (d.parts.size() >= 3) {
            out += routineName(d.parts);
            if (!callFollows)
                out += QStringLiteral("()");
        } else {
            const long prev = prevSignificant(t, i, begin);
            const bool table = prev >= 0 && introducesTable(t[size_t(prev)]);
            if (callFollows && !table) {
                out += routineName(d.parts);
            } else {
                for (size_t k = i; k < d.end; ++k)
                    out += t[k].text;
            }
        }
        i = d.end;
    }
    return out;
}

[[noreturn]] void unsupportedBlock(const QString& why)
{
    throw EDatabaseError(QStringLiteral("O banco de dados embutido não consegue executar este bloco PL/SQL: %1.").arg(why));
}

// "BEGIN call; ... END;" -> one SELECT per call.
QStringList translateBlock(const Tokens& t, size_t afterBegin)
{
    QStringList out;
    const size_t n = t.size();
    size_t i = afterBegin;
    for (;;) {
        i = nextSignificant(t, i, n);
        if (i >= n)
            unsupportedBlock(QStringLiteral("falta o END"));
        if (t[i].isWord(u"END")) {
            size_t k = nextSignificant(t, i + 1, n);
            if (k < n && t[k].isOp(u";"))
                k = nextSignificant(t, k + 1, n);
            if (k < n && t[k].isOp(u"/")) // SQL*Plus terminator
                k = nextSignificant(t, k + 1, n);
            if (k < n)
                unsupportedBlock(QStringLiteral("há texto depois do END"));
            return out;
        }
        // One statement: up to the ";" at parenthesis depth 0.
        size_t stop = i;
        int depth = 0;
        while (stop < n && !(depth == 0 && t[stop].isOp(u";"))) {
            if (t[stop].isOp(u"("))
                ++depth;
            else if (t[stop].isOp(u")"))
                --depth;
            ++stop;
        }
        if (stop >= n)
            unsupportedBlock(QStringLiteral("um comando sem \";\""));
        if (t[i].isWord(u"NULL") && nextSignificant(t, i + 1, stop) == stop) {
            i = stop + 1;
            continue;
        }
        if (t[i].kind != TokenKind::Identifier || t[i].isWord(u"BEGIN") || t[i].isWord(u"DECLARE"))
            unsupportedBlock(QStringLiteral("só chamadas de procedimentos são aceitas"));
        const DottedName d = readDottedName(t, i, stop);
        if (!d.plain)
            unsupportedBlock(QStringLiteral("só chamadas de procedimentos são aceitas"));
        size_t k = nextSignificant(t, d.end, stop);
        QString args = QStringLiteral("()");
        if (k < stop && t[k].isOp(u"(")) {
            // The argument list runs to its matching ")", which must end the statement.
            int level = 0;
            size_t close = k;
            for (; close < stop; ++close) {
                if (t[close].isOp(u"("))
                    ++level;
                else if (t[close].isOp(u")") && --level == 0)
                    break;
            }
            if (close >= stop || nextSignificant(t, close + 1, stop) != stop)
                unsupportedBlock(QStringLiteral("só chamadas de procedimentos são aceitas"));
            args = translateRange(t, k, close + 1);
        } else if (k != stop) {
            unsupportedBlock(QStringLiteral("só chamadas de procedimentos são aceitas"));
        }
        out << QStringLiteral("SELECT ") + routineName(d.parts) + args;
        i = stop + 1;
    }
}

// "SET ROLE name IDENTIFIED BY pw [;]" -> escala_set_role; empty when the text is not that form.
QString translateSetRole(const Tokens& t)
{
    std::vector<size_t> sig;
    for (size_t i = 0; i < t.size(); ++i)
        if (!t[i].isTrivia())
            sig.push_back(i);
    if (!sig.empty() && t[sig.back()].isOp(u";"))
        sig.pop_back();
    if (sig.size() != 6)
        return {};
    const Token& set = t[sig[0]];
    const Token& role = t[sig[1]];
    const Token& name = t[sig[2]];
    const Token& identified = t[sig[3]];
    const Token& by = t[sig[4]];
    const Token& pw = t[sig[5]];
    if (!set.isWord(u"SET") || !role.isWord(u"ROLE") || !identified.isWord(u"IDENTIFIED") || !by.isWord(u"BY"))
        return {};
    QString roleName;
    if (name.kind == TokenKind::Identifier)
        roleName = name.text.toUpper(); // unquoted names are case-insensitive: upper case, as stored
    else if (name.kind == TokenKind::QuotedIdentifier && !name.unterminated)
        roleName = unquoteToken(name);
    else
        return {};
    QString password;
    if (pw.kind == TokenKind::Identifier || pw.kind == TokenKind::Number)
        password = pw.text;
    else if (pw.kind == TokenKind::QuotedIdentifier && !pw.unterminated)
        password = unquoteToken(pw);
    else
        return {};
    return QStringLiteral("SELECT escala_set_role(%1, %2)").arg(sqlQuoteLiteral(roleName), sqlQuoteLiteral(password));
}

} // namespace

QString sqlQuoteLiteral(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QStringList translateOracleToSqlite(const QString& oracleSql)
{
    const Tokens t = tokenizeSql(oracleSql);
    const size_t first = nextSignificant(t, 0, t.size());
    if (first < t.size() && t[first].isWord(u"BEGIN"))
        return translateBlock(t, first + 1);
    if (first < t.size() && t[first].isWord(u"SET")) {
        const QString role = translateSetRole(t);
        if (!role.isEmpty())
            return {role};
    }
    return {translateRange(t, 0, t.size())};
}

} // namespace esc::data
