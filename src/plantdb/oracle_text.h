#pragma once
// Text conversions with Oracle's rules, used by TO_CHAR and SUBSTR.
#include <QDateTime>
#include <QString>
#include <optional>

namespace plantdb::detail {

// A number as TO_CHAR(n) writes it: no exponent, no trailing zeros, at most 15 significant
// digits, no leading zero before the decimal point (0.5 -> ".5", -0.25 -> "-.25", 30.0 -> "30").
QString numberText(double value);

// A stored date: "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (a "T" may stand for the blank).
std::optional<QDateTime> parseStoredDate(const QString& text);

// A date in an Oracle date format model: YYYY, YYY, YY, Y, MM, DD, DDD, HH24, HH12, HH, MI, SS,
// AM/PM, separators (blank - / , . ; :) and "quoted" literal text; case-insensitive. Returns
// nullopt for an element it does not know.
std::optional<QString> formatDate(const QDateTime& value, const QString& format);

// Oracle's SUBSTR over characters: position 0 counts as 1, a negative position counts from the
// end, a length below 1 or a start outside the text gives nullopt (NULL), as does an empty result.
std::optional<QString> oracleSubstr(const QString& text, qint64 position, std::optional<qint64> length);

} // namespace plantdb::detail
