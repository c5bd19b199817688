/*
 * Splits SQL text into tokens in one pass from left to right, without checking its syntax.
 * tokenizeSql() picks a branch by the current character and the next, finds the token's end and
 * goes on from there, so quoted text and comments hide whatever looks like a parameter inside
 * them. sqlParamNames() filters those tokens, and unquoteToken() undoes the quoting of a single
 * one.
 */
#include "platform/data/sqllexer.h"

namespace esc::data {

namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// Unlike isDigit(), this accepts letters and digits beyond ASCII, so accented names stay whole.
bool isIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// End of a quoted run starting at `i` (the opening quote); `q` is the quote character and a
// doubled quote stays inside. Sets `closed` when the closing quote was found.
int scanQuoted(const QString& s, int i, QChar q, bool& closed)
{
    const int n = int(s.size());
    int j = i + 1;
    while (j < n) {
        if (s[j] == q) {
            // In 'it''s' the second quote is followed by a third, so both are skipped and the scan
            // runs on to the last one.
            if (j + 1 < n && s[j + 1] == q) {
                j += 2;
                continue;
            }
            closed = true;
            return j + 1;
        }
        ++j;
    }
    closed = false;
    return n;
}

} // namespace

std::vector<Token> tokenizeSql(const QString& s)
{
    std::vector<Token> out;
    const int n = int(s.size());
    int i = 0;
    auto push = [&](TokenKind k, int start, int end, bool unterminated = false) {
        out.push_back(Token{k, s.mid(start, end - start), start, unterminated});
    };
    // Each branch pushes the text from i up to the new position and moves i on by at least one
    // character, which keeps the tokens gapless and ends the loop.
    while (i < n) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c.isSpace()) {
            int j = i + 1;
            while (j < n && s[j].isSpace())
                ++j;
            push(TokenKind::Whitespace, i, j);
            i = j;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            int j = i + 2;
            while (j < n && s[j] != QLatin1Char('\n') && s[j] != QLatin1Char('\r'))
                ++j;
            push(TokenKind::LineComment, i, j);
            i = j;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int close = int(s.indexOf(QStringLiteral("*/"), i + 2));
            const int j = close < 0 ? n : close + 2;
            push(TokenKind::BlockComment, i, j, close < 0);
            i = j;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            bool closed = false;
            const int j = scanQuoted(s, i, c, closed);
            push(c == QLatin1Char('\'') ? TokenKind::String : TokenKind::QuotedIdentifier, i, j, !closed);
            i = j;
        } else if (isIdentStart(c)) {
            int j = i + 1;
            while (j < n && isIdentPart(s[j]))
                ++j;
            push(TokenKind::Identifier, i, j);
            i = j;
        } else if (isDigit(c) || (c == QLatin1Char('.') && isDigit(next))) {
            int j = i;
            while (j < n && isDigit(s[j]))
                ++j;
            // A point followed by another is left for the ".." operator: "1..5" gives 1, ".." and
            // 5.
            if (j < n && s[j] == QLatin1Char('.') && !(j + 1 < n && s[j + 1] == QLatin1Char('.'))) {
                ++j;
                while (j < n && isDigit(s[j]))
                    ++j;
            }
            // An exponent needs a digit: "1e-3" is one number, while "1e" gives the number 1 and
            // the identifier e.
            if (j < n && (s[j] == QLatin1Char('e') || s[j] == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < n && (s[k] == QLatin1Char('+') || s[k] == QLatin1Char('-')))
                    ++k;
                if (k < n && isDigit(s[k])) {
                    while (k < n && isDigit(s[k]))
                        ++k;
                    j = k;
                }
            }
            push(TokenKind::Number, i, j);
            i = j;
        } else if (c == QLatin1Char(':') && (isIdentStart(next) || isDigit(next))) {
            int j = i + 1;
            while (j < n && isIdentPart(s[j]))
                ++j;
            push(TokenKind::BindParam, i, j);
            i = j;
        } else {
            // Pairs are tried before single characters. ":=" arrives here because the bind branch
            // wants a letter, underscore or digit after the colon.
            static const char* const twoChar[] = {"||", "<=", ">=", "<>", "!=", ":=", "=>", "**", ".."};
            int len = 1;
            for (const char* op : twoChar)
                if (c == QLatin1Char(op[0]) && next == QLatin1Char(op[1])) {
                    len = 2;
                    break;
                }
            push(TokenKind::Operator, i, i + len);
            i += len;
        }
    }
    return out;
}

QStringList sqlParamNames(const QString& sql)
{
    QStringList names;
    for (const Token& t : tokenizeSql(sql)) {
        if (t.kind != TokenKind::BindParam)
            continue;
        const QString name = t.paramName();
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

QString unquoteToken(const Token& t)
{
    if (t.kind != TokenKind::String && t.kind != TokenKind::QuotedIdentifier)
        return t.text;
    const QChar q = t.text.at(0);
    // An unterminated token has no closing quote to cut, so it loses one character instead of two;
    // cutting two would eat the last character of its text.
    QString inner = t.text.mid(1, t.text.size() - (t.unterminated ? 1 : 2));
    inner.replace(QString(2, q), QString(q));
    return inner;
}

} // namespace esc::data
