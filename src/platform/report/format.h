#pragma once
// Display formats of data items.
#include <QString>
#include <QVariant>

namespace esc::report {

// Number format with up to three sections "positive;negative;zero". In a section: '0' a digit
// always shown, '#' a digit shown when significant, ',' thousands grouping (grouping separator of
// esc::FormatSettings::global()), '.' the decimal point; other characters are literal. The
// negative section is applied to the absolute value ("#,0;-#,0" prints -1234 as "-1,234").
QString formatNumber(double value, const QString& format);

// Date format in the library's notation: dd, d, mm, m, yyyy, yy, hh, nn, ss (mm after hh is
// minutes); other characters literal.
QString formatDateTime(const QDateTime& value, const QString& format);

// Value as a data item shows it: with `format` when given, else numbers plainly (integral values
// without decimals), dates in the library's short date format, date-times with the time.
QString displayText(const QVariant& value, const QString& format);

} // namespace esc::report
