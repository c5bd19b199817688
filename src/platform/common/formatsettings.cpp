/*
 * Converts dates to and from text in the library's own notation, and to and from fractional day
 * counts, with one shared settings object filled on first use.
 */
#include "platform/common/formatsettings.h"

#include <QLocale>
#include <cmath>

namespace esc {

FormatSettings& FormatSettings::global()
{
    static FormatSettings fs = [] {
        FormatSettings f;
        const QLocale loc = QLocale::system();
        // Only the first character is kept, as the field holds a single QChar.
        if (!loc.decimalPoint().isEmpty())
            f.decimalSeparator = loc.decimalPoint().at(0);
        if (!loc.groupSeparator().isEmpty())
            f.thousandSeparator = loc.groupSeparator().at(0);
        return f;
    }();
    return fs;
}

QString FormatSettings::qtDateFormat() const
{
    // Library notation uses "mm" for the month in date formats; Qt wants "MM".
    QString f = shortDateFormat;
    f.replace(QStringLiteral("mm"), QStringLiteral("MM"));
    f.replace(QStringLiteral("DD"), QStringLiteral("dd"));
    f.replace(QStringLiteral("YYYY"), QStringLiteral("yyyy"));
    return f;
}

QString FormatSettings::dateToString(const QDate& d) const
{
    return d.isValid() ? d.toString(qtDateFormat()) : QString();
}

QDate FormatSettings::stringToDate(const QString& s) const
{
    return QDate::fromString(s.trimmed(), qtDateFormat());
}

QString FormatSettings::dateTimeToString(const QDateTime& dt) const
{
    if (!dt.isValid())
        return QString();
    // Exactly midnight is taken as a date without a time, and the time is left out.
    if (dt.time() == QTime(0, 0))
        return dateToString(dt.date());
    return dateToString(dt.date()) + QLatin1Char(' ') + dt.time().toString(QStringLiteral("hh:mm:ss"));
}

static const QDate kEpoch(1899, 12, 30);

double toDayCount(const QDateTime& dt)
{
    const qint64 days = kEpoch.daysTo(dt.date());
    const int ms = dt.time().msecsSinceStartOfDay();
    // 31/12/1899 06:00 gives 1 + 21600000 / 86400000 = 1.25.
    return double(days) + double(ms) / 86400000.0;
}

QDateTime fromDayCount(double days)
{
    // floor() keeps the fraction from going negative before day 0: -0.25 is day -1 plus 0.75, so
    // 29/12/1899 18:00.
    const double whole = std::floor(days);
    double frac = days - whole;
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    qint64 d = qint64(whole);
    // Rounding can reach a full day: 1.9999999999 gives 86400000 ms, which is no valid QTime, so
    // it becomes day 2 at 00:00.
    if (ms >= 86400000) { ms -= 86400000; ++d; }
    return QDateTime(kEpoch.addDays(d), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace esc
