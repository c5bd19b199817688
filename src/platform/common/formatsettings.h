#pragma once
// The library's own format settings: defaults for every date/number <-> text conversion the
// library makes without a format of its own. Never touches the host's locale or formats.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace esc {

struct FormatSettings {
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy"); // dd, mm, yyyy tokens (library notation)
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator = QLatin1Char(',');

    // The library-wide instance. Separators start from the system locale.
    static FormatSettings& global();

    // Short date format in Qt's notation ("dd/MM/yyyy").
    QString qtDateFormat() const;
    QString dateToString(const QDate& d) const;
    QDate stringToDate(const QString& s) const; // invalid date when the text does not match
    QString dateTimeToString(const QDateTime& dt) const; // short date + " hh:mm:ss"
};

// Day count with the time of day as fraction (day 0 = 30/12/1899), and back.
double toDayCount(const QDateTime& dt);
QDateTime fromDayCount(double days);

} // namespace esc
