#pragma once
// Typed fields of a dataset, data types and the data-type map rules of a connection.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <vector>

namespace esc::data {

// Data types as the driver reports them and as fields carry them.
enum class DataType {
    Unknown,
    Boolean,
    SByte,   // signed 8-bit
    Int16,
    Int32,
    Int64,
    Double,
    BCD,     // exact decimal (driver type; mapped by rules)
    FmtBCD,  // large exact decimal (driver type; mapped by rules)
    Date,
    Time,
    DateTime,
    DateTimeStamp,
    String,
    Memo,
    Blob,
};

const char* dataTypeName(DataType t);

// Provider flags of a field.
enum ProviderFlag : unsigned { pfInUpdate = 1u, pfInWhere = 2u, pfInKey = 4u, pfHidden = 8u };
using ProviderFlags = unsigned;

// One data-type map rule: a result column whose driver type is `source` and whose precision and
// scale lie in the inclusive ranges (-1 = any) becomes `target`.
struct MapRule {
    DataType source = DataType::Unknown;
    int precMin = -1, precMax = -1;
    int scaleMin = -1, scaleMax = -1;
    DataType target = DataType::Unknown;
};

// Applies the first matching rule; a column that matches none keeps `driverType`.
DataType applyMapRules(const std::vector<MapRule>& rules, DataType driverType, int precision, int scale);

// A value as a field of type `t` holds it: SByte/Int16/Int32 -> int, Int64 -> qlonglong,
// Double -> double, BCD/FmtBCD -> qlonglong when `scale` is 0 and the value is whole, else double,
// date types -> QDateTime (ISO text such as "2024-05-01 13:45:00" is parsed), String/Memo -> QString,
// Blob -> QByteArray. Null stays null. Raises EConvertError for a value that does not convert.
QVariant convertValue(const QVariant& v, DataType t, int scale = -1);

// ISO date or date-time text ("yyyy-MM-dd", "yyyy-MM-dd hh:mm[:ss[.zzz]]", "T" separator) as a
// local date-time; invalid when the text is not one.
QDateTime parseIsoDateTime(const QString& text);

// parseIsoDateTime for a column read row by row, where the same date repeats: the last text and
// its date-time are kept, so a repeated text is parsed once.
class IsoDateTimeCache {
public:
    const QDateTime& parse(const QString& text);

private:
    QString text_;
    QDateTime value_;
    bool filled_ = false;
};

// Text of a value as a grid shows it: dates in the library's short date format (with the time
// when it is not midnight), numbers through `displayFormat` when given ("0.00", "#,##0.0").
QString displayTextOf(const QVariant& v, DataType t, const QString& displayFormat = {});

// Column metadata as a driver reports it.
struct ColumnInfo {
    QString name;
    DataType driverType = DataType::Unknown;
    int precision = -1; // -1 = unknown
    int scale = -1;
    int size = 0;       // text width in characters, 0 = unknown
};

class ClientDataSet;

// A field of a ClientDataSet: metadata plus typed access to the current row's value.
class Field {
public:
    Field(ClientDataSet* owner, int index, QString name, DataType type, int size, int precision = -1, int scale = -1);

    const QString& fieldName() const { return name_; }
    int index() const { return index_; }
    DataType dataType() const { return type_; }
    int size() const { return size_; }
    int precision() const { return precision_; }
    int scale() const { return scale_; }

    ProviderFlags providerFlags = pfInUpdate | pfInWhere;
    bool required = false;
    QString displayFormat; // optional, used by asDisplayText

    // Value of the current row (null QVariant when the dataset is empty or the value is null).
    QVariant value() const;
    bool isNull() const;
    QString asString() const;        // null -> ""
    int asInteger() const;           // null -> 0; text that is not a number raises EConvertError
    qint64 asLargeInt() const;
    double asFloat() const;          // null -> 0
    QDateTime asDateTime() const;    // null -> invalid
    double asDayCount() const;       // date-time as day count; null -> 0
    QByteArray asBytes() const;
    QString asDisplayText() const;   // text as a grid shows it (dates in the library's short format)

    // Writes the current row's value; the dataset must be in edit state (see ClientDataSet::edit).
    void setValue(const QVariant& v);

private:
    ClientDataSet* owner_;
    int index_;
    QString name_;
    DataType type_;
    int size_;
    int precision_;
    int scale_;
};

} // namespace esc::data
