#include "platform/data/field.h"

#include "platform/common/errors.h"
#include "platform/common/formatsettings.h"
#include "platform/data/clientdataset.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace esc::data {

const char* dataTypeName(DataType t)
{
    switch (t) {
    case DataType::Unknown: return "Unknown";
    case DataType::Boolean: return "Boolean";
    case DataType::SByte: return "SByte";
    case DataType::Int16: return "Int16";
    case DataType::Int32: return "Int32";
    case DataType::Int64: return "Int64";
    case DataType::Double: return "Double";
    case DataType::BCD: return "BCD";
    case DataType::FmtBCD: return "FmtBCD";
    case DataType::Date: return "Date";
    case DataType::Time: return "Time";
    case DataType::DateTime: return "DateTime";
    case DataType::DateTimeStamp: return "DateTimeStamp";
    case DataType::String: return "String";
    case DataType::Memo: return "Memo";
    case DataType::Blob: return "Blob";
    }
    return "Unknown";
}

namespace {

// A negative bound is open, so inRange(5, -1, 9) holds and inRange(10, -1, 9) does not.
bool inRange(int v, int lo, int hi)
{
    return (lo < 0 || v >= lo) && (hi < 0 || v <= hi);
}

bool isDateType(DataType t)
{
    return t == DataType::Date || t == DataType::Time || t == DataType::DateTime || t == DataType::DateTimeStamp;
}

bool isNumericVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isIntegralVariant(const QVariant& v)
{
    return isNumericVariant(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

// Text as a number: the C form ("12.5") or the library's decimal separator ("12,5").
double textToDouble(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    double d = t.toDouble(ok);
    if (*ok)
        return d;
    const QChar sep = FormatSettings::global().decimalSeparator;
    // The second attempt is made only for text without a point, so "12,5" becomes 12.5 when the
    // separator is a comma, while "1.234,5" is refused instead of being guessed at.
    if (sep != QLatin1Char('.') && !t.contains(QLatin1Char('.'))) {
        QString c = t;
        c.replace(sep, QLatin1Char('.'));
        d = c.toDouble(ok);
    }
    return *ok ? d : 0.0;
}

// Dates become day counts, and whatever is neither number, boolean nor date is read as text. An
// empty text that is not null throws, since it holds no number.
double toDouble(const QVariant& v)
{
    if (isNumericVariant(v) || v.typeId() == QMetaType::Bool)
        return v.toDouble();
    if (v.typeId() == QMetaType::QDateTime)
        return toDayCount(v.toDateTime());
    if (v.typeId() == QMetaType::QDate)
        return toDayCount(v.toDate().startOfDay());
    bool ok = false;
    const double d = textToDouble(v.toString(), &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("\"%1\" não é um número válido.").arg(v.toString()));
    return d;
}

qint64 toInt64(const QVariant& v)
{
    if (isIntegralVariant(v) || v.typeId() == QMetaType::Bool)
        return v.toLongLong();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        // The limit lies just below 2^63, about 9.22e18, beyond which llround has no defined
        // result. NaN needs the isfinite test because it passes the comparison.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            throw EConvertError(QStringLiteral("%1 não é um número inteiro válido.").arg(d));
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Text is stricter, as "2.5"
        // throws below.
        return qint64(std::llround(d));
    }
    const QString t = v.toString().trimmed();
    bool ok = false;
    const qint64 i = t.toLongLong(&ok);
    if (ok)
        return i;
    throw EConvertError(QStringLiteral("\"%1\" não é um número inteiro válido.").arg(v.toString()));
}

QDateTime toDateTime(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::QDate: return v.toDate().startOfDay();
    // A time alone needs a day to become a date-time: 08:30 turns into 1899-12-30 08:30.
    case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), v.toTime());
    default: break;
    }
    if (isNumericVariant(v))
        return fromDayCount(v.toDouble());
    const QString text = v.toString();
    // ISO text is tried before the configured date format. The fallback reads a date only, so its
    // result is the start of that day.
    QDateTime dt = parseIsoDateTime(text);
    if (!dt.isValid()) {
        const QDate d = FormatSettings::global().stringToDate(text);
        if (d.isValid())
            dt = d.startOfDay();
    }
    if (!dt.isValid())
        throw EConvertError(QStringLiteral("\"%1\" não é uma data e hora válida.").arg(text));
    return dt;
}

QString numberText(double d)
{
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 reads 0.3. Very large
    // values switch to exponent form, as the 'g' format does.
    QString s = QString::number(d, 'g', 15);
    const QChar sep = FormatSettings::global().decimalSeparator;
    if (sep != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), sep);
    return s;
}

// A small subset of numeric display masks: digits after "." give the decimals, a "," before the
// "." asks for thousands grouping.
QString formatNumber(double d, const QString& mask)
{
    // With "#,##0.00" and 1234.5, two decimals and grouping are found, so the digits "1234.50"
    // become "1,234.50" where the separators are comma and point. Both "0" and "#" count as a
    // fixed decimal, and counting stops at the first other character.
    const int dot = int(mask.indexOf(QLatin1Char('.')));
    int decimals = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < mask.size() && (mask[i] == QLatin1Char('0') || mask[i] == QLatin1Char('#')); ++i)
            ++decimals;
    const bool group = mask.left(dot < 0 ? mask.size() : dot).contains(QLatin1Char(','));
    // The sign is taken off first, so grouping counts digits only; "-123456" would otherwise get a
    // separator right after the minus.
    QString s = QString::number(std::fabs(d), 'f', decimals);
    QString intPart = s.section(QLatin1Char('.'), 0, 0);
    const QString frac = decimals > 0 ? s.section(QLatin1Char('.'), 1, 1) : QString();
    const FormatSettings& fs = FormatSettings::global();
    // Works from the right so that an inserted separator does not shift the positions still to
    // come: "1234567" is cut at 4, then at 1.
    if (group)
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, fs.thousandSeparator);
    QString out = intPart;
    if (decimals > 0)
        out += fs.decimalSeparator + frac;
    // The minus returns only when a nonzero digit survived rounding: -0.004 under "0.00" shows
    // "0.00", and -0.006 shows "-0.01".
    const bool negative = d < 0 && out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? QLatin1Char('-') + out : out;
}

QString valueText(const QVariant& v, DataType t)
{
    if (v.isNull())
        return {};
    // Either the field type or the variant's own type makes a value a date. ISO text in a Date
    // field is thus parsed and rewritten in the library's format, and text that is no date throws.
    if (isDateType(t) || v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
        const QDateTime dt = toDateTime(v);
        if (t == DataType::Date)
            return FormatSettings::global().dateToString(dt.date());
        return FormatSettings::global().dateTimeToString(dt);
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return numberText(v.toDouble());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray());
    return v.toString();
}

} // namespace

// Rules are tried in list order, so a narrow rule has to stand before a wider one for the same
// source type, or it is never reached.
DataType applyMapRules(const std::vector<MapRule>& rules, DataType driverType, int precision, int scale)
{
    for (const MapRule& r : rules) {
        if (r.source != driverType)
            continue;
        const bool precAny = r.precMin < 0 && r.precMax < 0;
        const bool scaleAny = r.scaleMin < 0 && r.scaleMax < 0;
        // An unknown precision (-1) cannot satisfy a rule that limits it. With a range of 1 to 9,
        // precision 5 passes, while 12 and -1 move on to the next rule. Scale below works alike.
        if (!precAny && (precision < 0 || !inRange(precision, r.precMin, r.precMax)))
            continue;
        if (!scaleAny && (scale < 0 || !inRange(scale, r.scaleMin, r.scaleMax)))
            continue;
        return r.target;
    }
    return driverType;
}

// The returned reference points into the cache, and the next call with another text overwrites it,
// so a caller that keeps the date-time must copy it. Invalid results are kept as well, which
// spares a repeated bad text a second parse.
const QDateTime& IsoDateTimeCache::parse(const QString& text)
{
    // Qt compares a null and an empty string as equal, hence the separate test of isNull.
    if (!filled_ || text != text_ || text.isNull() != text_.isNull()) {
        value_ = parseIsoDateTime(text);
        text_ = text;
        filled_ = true;
    }
    return value_;
}

QDateTime parseIsoDateTime(const QString& text)
{
    // The pattern checks the shape only; QDate and QTime check the ranges, so "2024-02-30" matches
    // here and is refused below. A zone suffix such as "Z" does not match.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?)?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return {};
    QTime time(0, 0);
    if (m.hasCaptured(4)) {
        int ms = 0;
        if (m.hasCaptured(7))
            ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0, ms);
        if (!time.isValid())
            return {};
    }
    return QDateTime(d, time);
}

QVariant convertValue(const QVariant& v, DataType t, int scale)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (t) {
    case DataType::Boolean:
        if (v.typeId() == QMetaType::Bool)
            return v;
        return QVariant(toInt64(v) != 0);
    case DataType::SByte:
    case DataType::Int16:
    case DataType::Int32: {
        const qint64 i = toInt64(v);
        // The three small types are all held as int, so the range tested is that of int.
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            throw EConvertError(QStringLiteral("%1 está fora da faixa de um número inteiro de 32 bits.").arg(i));
        return QVariant(int(i));
    }
    case DataType::Int64:
        return QVariant(qlonglong(toInt64(v)));
    case DataType::Double:
        return QVariant(toDouble(v));
    case DataType::BCD:
    case DataType::FmtBCD: {
        // Integers skip the way through double, which would lose digits above 2^53, and stay whole
        // whatever the scale.
        if (isIntegralVariant(v))
            return QVariant(qlonglong(v.toLongLong()));
        const double d = toDouble(v);
        // With scale 0, 12.0 is stored as the integer 12 and 12.5 stays a double; with the default
        // scale of -1, 12.0 stays a double too. The size limit keeps the cast within 64 bits.
        if (scale == 0 && std::fabs(d) < 9.2e18 && d == std::trunc(d))
            return QVariant(qlonglong(d));
        return QVariant(d);
    }
    case DataType::Date:
    case DataType::Time:
    case DataType::DateTime:
    case DataType::DateTimeStamp:
        return QVariant(toDateTime(v));
    case DataType::String:
    case DataType::Memo:
        // Unknown is passed so that the variant's own type decides the text; a date-time is then
        // written in the library's format.
        return QVariant(valueText(v, DataType::Unknown));
    case DataType::Blob:
        if (v.typeId() == QMetaType::QByteArray)
            return v;
        return QVariant(v.toString().toUtf8());
    case DataType::Unknown:
        break;
    }
    return v;
}

QString displayTextOf(const QVariant& v, DataType t, const QString& displayFormat)
{
    if (v.isNull())
        return {};
    // The mask applies to values held as numbers. A number held as text, a boolean or a date type
    // ignores it.
    if (!displayFormat.isEmpty() && !isDateType(t) && (isNumericVariant(v)))
        return formatNumber(v.toDouble(), displayFormat);
    return valueText(v, t);
}

// ---- Field

Field::Field(ClientDataSet* owner, int index, QString name, DataType type, int size, int precision, int scale)
    : owner_(owner), index_(index), name_(std::move(name)), type_(type), size_(size), precision_(precision), scale_(scale)
{
}

// A field stores no value of its own: each getter asks the dataset again, so the result follows
// the current row. Without an owner the value is null.
QVariant Field::value() const
{
    return owner_ ? owner_->currentValue(index_) : QVariant();
}

bool Field::isNull() const
{
    return value().isNull();
}

QString Field::asString() const
{
    return valueText(value(), type_);
}

int Field::asInteger() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    const qint64 i = toInt64(v);
    // Int64 and decimal fields can hold more than an int; 3000000000 throws here instead of
    // wrapping to a negative number.
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("%1 está fora da faixa de um número inteiro de 32 bits.").arg(i));
    return int(i);
}

// Null and a stored zero both give 0; a caller that must tell them apart asks isNull first.
qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    return v.isNull() ? 0 : toInt64(v);
}

double Field::asFloat() const
{
    const QVariant v = value();
    return v.isNull() ? 0.0 : toDouble(v);
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    return v.isNull() ? QDateTime() : toDateTime(v);
}

// Reads through asDateTime, so the text "2024-05-01" is parsed as a date here, while asFloat would
// refuse it as a number.
double Field::asDayCount() const
{
    const QDateTime dt = asDateTime();
    return dt.isValid() ? toDayCount(dt) : 0.0;
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    // Text is handed out as UTF-8, the same encoding convertValue uses for a Blob.
    return v.toString().toUtf8();
}

QString Field::asDisplayText() const
{
    return displayTextOf(value(), type_, displayFormat);
}

// The field must belong to a dataset. The value is passed on as given, with no conversion to the
// field's type at this point.
void Field::setValue(const QVariant& v)
{
    owner_->setValue(index_, v);
}

} // namespace esc::data
