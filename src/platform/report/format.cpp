/*
 * Turns numbers, dates and variant values into the text a data item shows. displayText is the
 * general entry: it picks a path by the variant's type and hands values with a format to
 * formatNumber or formatDateTime. formatNumber chooses the section for the value's sign and
 * formatSection lays out the digits. Separators and default date styles come from the global
 * FormatSettings at each call, so the same value can read differently once those settings change.
 */
#include "platform/report/format.h"
#include "platform/common/formatsettings.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>

namespace esc::report {

namespace {

// Works on the absolute value; the sign is the caller's business. With ',' for thousands and '.'
// for decimals, 1234.5 under "R$ #,##0.00" splits into prefix "R$ " and pattern "#,##0.00",
// becomes "1234.50" and comes out as "R$ 1,234.50".
QString formatSection(double value, const QString& section) {
    // Split into literal prefix, numeric pattern and literal suffix.
    int first = -1, last = -1;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A section without placeholders is pure text, so "0;-0;none" prints "none" for zero.
    if (first < 0)
        return section;
    const QString prefix = section.left(first);
    const QString suffix = section.mid(last + 1);
    const QString pattern = section.mid(first, last - first + 1);

    const int dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPart = dot < 0 ? QString() : pattern.mid(dot + 1);
    const bool grouping = intPart.contains(QLatin1Char(','));
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const int minFrac = int(fracPart.count(QLatin1Char('0')));
    // Each '0' is a compulsory decimal and each '#' an optional one: "0.0#" gives 2.5 as "2.5" and
    // 2 as "2.0".
    const int maxFrac = minFrac + int(fracPart.count(QLatin1Char('#')));

    const auto& fs = esc::FormatSettings::global();
    // Rounding happens here, before the split, so a carry reaches the integer part: 9.996 with two
    // decimals is "10.00". QString::number writes '.' whatever the locale, which the search below
    // relies on.
    QString digits = QString::number(std::fabs(value), 'f', maxFrac);
    QString ip = digits, fp;
    if (const int d = digits.indexOf(QLatin1Char('.')); d >= 0) {
        ip = digits.left(d);
        fp = digits.mid(d + 1);
    }
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // Without a '0' before the point a lone zero is dropped, so 0.5 under "#.00" starts with the
    // decimal separator.
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    if (grouping && ip.size() > 3) {
        QString g;
        const int n = int(ip.size());
        for (int i = 0; i < n; ++i) {
            // A separator goes wherever a multiple of three digits remains: for 1234567, before
            // indexes 1 and 4.
            if (i > 0 && (n - i) % 3 == 0)
                g += fs.thousandSeparator;
            g += ip[i];
        }
        ip = g;
    }
    QString out = prefix + ip;
    if (!fp.isEmpty())
        out += fs.decimalSeparator + fp;
    return out + suffix;
}

} // namespace

QString formatNumber(double value, const QString& format) {
    const QStringList sections = format.split(QLatin1Char(';'));
    // The test is on the unrounded value: 0.001 under "0.00;-0.00;none" takes the positive section
    // and prints "0.00".
    if (value == 0 && sections.size() >= 3)
        return formatSection(0, sections[2]);
    if (value < 0) {
        if (sections.size() >= 2)
            return formatSection(-value, sections[1]);
        // No negative section: minus before the positive pattern, unless it rounds to zero.
        const QString s = formatSection(-value, sections[0]);
        // For example, -0.004 under "0.00" yields "0.00" and gets no minus.
        bool anyDigit = false;
        for (QChar c : s)
            if (c.isDigit() && c != QLatin1Char('0'))
                anyDigit = true;
        return anyDigit ? QLatin1Char('-') + s : s;
    }
    return formatSection(value, sections[0]);
}

QString formatDateTime(const QDateTime& value, const QString& format) {
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    bool afterHour = false;
    const QString f = format;
    int i = 0;
    // Counts the repeats of a letter from i, ignoring case, without advancing; each branch adds
    // the count to i itself.
    auto run = [&](QChar c) {
        int n = 0;
        while (i + n < f.size() && f[i + n].toLower() == c)
            ++n;
        return n;
    };
    while (i < f.size()) {
        const QChar c = f[i].toLower();
        if (c == QLatin1Char('y')) {
            const int n = run(c);
            out += n >= 3 ? QString::number(d.year()).rightJustified(4, QLatin1Char('0'))
                          : QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'));
            i += n;
        } else if (c == QLatin1Char('m')) {
            const int n = run(c);
            // In "dd/mm/yyyy hh:mm" the first mm is the month; hh sets the flag, the ':' leaves it
            // set, and the second mm is the minute.
            const int v = afterHour ? t.minute() : d.month();
            out += n >= 2 ? QString::number(v).rightJustified(2, QLatin1Char('0')) : QString::number(v);
            afterHour = false;
            i += n;
        } else if (c == QLatin1Char('d')) {
            const int n = run(c);
            out += n >= 2 ? QString::number(d.day()).rightJustified(2, QLatin1Char('0')) : QString::number(d.day());
            i += n;
        } else if (c == QLatin1Char('h')) {
            const int n = run(c);
            out += n >= 2 ? QString::number(t.hour()).rightJustified(2, QLatin1Char('0')) : QString::number(t.hour());
            afterHour = true;
            i += n;
        } else if (c == QLatin1Char('n') || c == QLatin1Char('s')) {
            const int n = run(c);
            const int v = c == QLatin1Char('n') ? t.minute() : t.second();
            out += n >= 2 ? QString::number(v).rightJustified(2, QLatin1Char('0')) : QString::number(v);
            i += n;
        } else {
            // Copies from f rather than the lowered c, so literals keep their case.
            out += f[i];
            ++i;
        }
    }
    return out;
}

QString displayText(const QVariant& value, const QString& format) {
    if (!value.isValid() || value.isNull())
        return {};
    const auto& fs = esc::FormatSettings::global();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return format.isEmpty() ? fs.dateToString(value.toDate()) : formatDateTime(value.toDate().startOfDay(), format);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!format.isEmpty())
            return formatDateTime(dt, format);
        // Without a format, a time of exactly midnight is taken as a plain date and left out.
        return dt.time() == QTime(0, 0) ? fs.dateToString(dt.date()) : fs.dateTimeToString(dt);
    }
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return format.isEmpty() ? value.toString() : formatNumber(value.toDouble(), format);
    case QMetaType::Double: case QMetaType::Float: {
        const double v = value.toDouble();
        if (!format.isEmpty())
            return formatNumber(v, format);
        // The finite and range checks come before the cast because converting an infinity or an
        // out-of-range double to qint64 is undefined.
        if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
            return QString::number(qint64(v));
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3, not
        // 0.30000000000000004.
        QString s = QString::number(v, 'g', 15);
        return s.replace(QLatin1Char('.'), fs.decimalSeparator);
    }
    default:
        return value.toString();
    }
}

} // namespace esc::report
