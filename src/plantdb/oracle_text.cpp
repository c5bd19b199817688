/*
 * Converts doubles and dates to text, parses stored dates and cuts substrings, in free functions
 * that share no state. A stored date can go through parseStoredDate into a QDateTime, which
 * formatDate then writes piece by piece; numberText and oracleSubstr stand alone. Input that does
 * not fit gives nullopt instead of an exception or a partial result.
 */
#include "plantdb/oracle_text.h"

#include <QList>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace plantdb::detail {

QString numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("~") : QStringLiteral("-~");
    // Also catches -0.0, so zero never gets a sign.
    if (value == 0)
        return QStringLiteral("0");
    // Round to 15 significant digits, then write the digits without an exponent.
    char buf[64];
    // One digit plus 14 decimals makes the 15. The sign is left out here and put back at the end.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    // buf: d.dddddddddddddde[+-]xx
    QString digits;
    const char* p = buf;
    // Keeping only digits drops the decimal point, whatever character the locale uses, and leaves
    // p on the 'e'.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += QLatin1Char(*p);
    const int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    QString text;
    // 1234.5 has digits 12345 and exponent 3, so the point goes after 4 digits. 0.05 gives -1 (one
    // zero after the point: .05); 1200 has digits 12 and gives 4, so two zeros are appended.
    const int pointAt = exponent + 1; // digits before the decimal point
    if (pointAt <= 0) {
        text = QLatin1Char('.') + QString(-pointAt, QLatin1Char('0')) + digits;
    } else if (pointAt >= digits.size()) {
        text = digits + QString(pointAt - digits.size(), QLatin1Char('0'));
    } else {
        text = digits.left(pointAt) + QLatin1Char('.') + digits.mid(pointAt);
    }
    return value < 0 ? QLatin1Char('-') + text : text;
}

std::optional<QDateTime> parseStoredDate(const QString& text)
{
    const QString t = text.trimmed();
    auto digitsAt = [&](int from, int count) {
        if (from + count > t.size())
            return false;
        for (int i = from; i < from + count; ++i)
            if (!t[i].isDigit())
                return false;
        return true;
    };
    // The length test must come first: it keeps the fixed indexes 4 and 7 inside the text.
    if (t.size() < 10 || !digitsAt(0, 4) || t[4] != QLatin1Char('-') || !digitsAt(5, 2)
        || t[7] != QLatin1Char('-') || !digitsAt(8, 2))
        return std::nullopt;
    const QDate date(t.mid(0, 4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
    // Refuses well-formed but impossible dates such as 2023-02-30.
    if (!date.isValid())
        return std::nullopt;
    if (t.size() == 10)
        return QDateTime(date, QTime(0, 0));
    if ((t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T')) || !digitsAt(11, 2)
        || t.size() < 16 || t[13] != QLatin1Char(':') || !digitsAt(14, 2))
        return std::nullopt;
    int seconds = 0;
    if (t.size() > 16) {
        if (t[16] != QLatin1Char(':') || !digitsAt(17, 2))
            return std::nullopt;
        seconds = t.mid(17, 2).toInt();
        // A fraction must be all digits but is then dropped; the result has whole seconds.
        if (t.size() > 19 && (t[19] != QLatin1Char('.') || !digitsAt(20, int(t.size()) - 20)))
            return std::nullopt;
    }
    const QTime time(t.mid(11, 2).toInt(), t.mid(14, 2).toInt(), seconds);
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

std::optional<QString> formatDate(const QDateTime& value, const QString& format)
{
    const QDate d = value.date();
    const QTime t = value.time();
    auto pad = [](int n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); };
    // Elements are matched in the upper-case copy, while quoted text is taken from `format` to
    // keep its case. The index i serves both.
    const QString upper = format.toUpper();
    QString out;
    int i = 0;
    auto at = [&](const char* token) { return upper.mid(i).startsWith(QLatin1String(token)); };
    // Longer elements must be tested before their prefixes: YYYY before YY, DDD before DD, HH24
    // before HH.
    while (i < upper.size()) {
        const QChar c = upper[i];
        if (c == QLatin1Char('"')) {
            const int end = int(format.indexOf(QLatin1Char('"'), i + 1));
            if (end < 0)
                return std::nullopt;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (QStringLiteral(" -/,.;:").contains(c)) {
            out += c;
            ++i;
        } else if (at("YYYY")) { out += pad(d.year(), 4); i += 4; }
        else if (at("YYY")) { out += pad(d.year() % 1000, 3); i += 3; }
        else if (at("YY")) { out += pad(d.year() % 100, 2); i += 2; }
        else if (at("Y")) { out += pad(d.year() % 10, 1); i += 1; }
        else if (at("MM")) { out += pad(d.month(), 2); i += 2; }
        else if (at("MI")) { out += pad(t.minute(), 2); i += 2; }
        else if (at("DDD")) { out += pad(d.dayOfYear(), 3); i += 3; }
        else if (at("DD")) { out += pad(d.day(), 2); i += 2; }
        else if (at("HH24")) { out += pad(t.hour(), 2); i += 4; }
        else if (at("HH12") || at("HH")) {
            // Hours 0 and 12 both show as 12; 13 shows as 01.
            const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
            out += pad(h, 2);
            i += at("HH12") ? 4 : 2;
        } else if (at("SS")) { out += pad(t.second(), 2); i += 2; }
        else if (at("AM") || at("PM")) { out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); i += 2; }
        else
            return std::nullopt;
    }
    return out;
}

std::optional<QString> oracleSubstr(const QString& text, qint64 position, std::optional<qint64> length)
{
    // Counts code points, so a surrogate pair is one character and is never split.
    const QList<uint> chars = text.toUcs4();
    const qint64 n = chars.size();
    if (length && *length < 1)
        return std::nullopt;
    qint64 start;
    if (position > 0)
        start = position - 1;
    else if (position == 0)
        start = 0;
    else
        start = n + position;
    // With "ABC", position -2 starts at index 1, but -4 gives -1 and so nullopt. Empty text always
    // ends here.
    if (start < 0 || start >= n)
        return std::nullopt;
    // Comparing with the remainder avoids adding start and length, which could overflow for a huge
    // length.
    qint64 count = n - start;
    if (length && *length < count)
        count = *length;
    const QList<uint> part = chars.mid(start, count);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size());
}

} // namespace plantdb::detail
