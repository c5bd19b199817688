#pragma once
// A tokenizer for Oracle-style SQL text. The tokens cover the whole input: concatenating their
// texts gives back the input exactly, so a caller can rewrite some tokens and keep the rest.
#include <QString>
#include <QStringList>
#include <vector>

namespace esc::data {

enum class TokenKind {
    Whitespace,
    Identifier,       // unquoted name or keyword: letter or "_", then letters, digits, "_", "$", "#"
    QuotedIdentifier, // "name" with "" standing for one double quote
    String,           // 'text' with '' standing for one quote
    Number,           // 12, 1.5, .5, 1e-3
    LineComment,      // -- up to the end of the line (the line break is not part of it)
    BlockComment,     // /* ... */
    BindParam,        // :name or :1 (not ":=")
    Operator,         // || <= >= <> != := => ** and single punctuation characters
};

struct Token {
    TokenKind kind;
    QString text;
    int pos = 0;      // offset in the input
    bool unterminated = false; // string, quoted name or block comment that runs to the end

    bool isTrivia() const { return kind == TokenKind::Whitespace || kind == TokenKind::LineComment || kind == TokenKind::BlockComment; }
    bool isOp(QStringView op) const { return kind == TokenKind::Operator && text == op; }
    // Unquoted identifier equal to `word` without regard to case.
    bool isWord(QStringView word) const { return kind == TokenKind::Identifier && text.compare(word, Qt::CaseInsensitive) == 0; }
    // Name of a bind parameter without its colon.
    QString paramName() const { return kind == TokenKind::BindParam ? text.mid(1) : QString(); }
};

std::vector<Token> tokenizeSql(const QString& sql);

// The bind parameter names of a statement, in order of first appearance, each name once
// (compared without regard to case; the first spelling is kept). Names inside strings, quoted
// names and comments do not count.
QStringList sqlParamNames(const QString& sql);

// Text of a quoted identifier or string token without its quotes, doubled quotes undone.
QString unquoteToken(const Token& t);

} // namespace esc::data
