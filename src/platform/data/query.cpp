/*
 * Runs SQL with named parameters through Qt's QSqlQuery, on an embedded SQLite database or on
 * Oracle. A query's lines are the source: reparse() rebuilds the parameter list when they have
 * changed, and run() swaps names for positional markers, binds the values and executes. openAll()
 * then works out the column types, reads the rows and converts the cells, while execSQL() drops
 * the result. ParallelFetch repeats a query on a second connection in a worker thread, hands over
 * the outcome under mutex_, and falls back to openAll() on the calling thread when there is no
 * second connection.
 */
#include "platform/data/query.h"

#include "platform/common/errors.h"
#include "platform/data/connection.h"
#include "platform/data/dberror.h"
#include "platform/data/sqllexer.h"
#include "platform/data/textcache.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>
#include <sqlite3.h>

namespace esc::data {

namespace {

// A statement with its named parameters replaced by positional markers ("?" for SQLite,
// ":b1", ":b2", ... for Oracle), and the parameter name of each marker in order.
struct PositionalSql {
    QString text;
    QStringList names;
};

// Each occurrence gets its own marker and its own entry in names, even when a parameter is
// repeated. For Oracle, "a = :x or b = :X" becomes "a = :b1 or b = :b2" with the names x and X,
// which run() resolves to one parameter.
PositionalSql makePositional(const QString& sql, bool oracle)
{
    PositionalSql out;
    for (const Token& t : tokenizeSql(sql)) {
        if (t.kind == TokenKind::BindParam) {
            out.names << t.paramName();
            out.text += oracle ? QStringLiteral(":b%1").arg(out.names.size()) : QStringLiteral("?");
        } else {
            out.text += t.text;
        }
    }
    return out;
}

PositionalSql toPositional(const QString& sql, bool oracle)
{
    // The same text needs different markers for each database, so with a single cache a text
    // translated for SQLite could be handed to Oracle.
    static TextCache<PositionalSql> forOracle, forEmbedded;
    return (oracle ? forOracle : forEmbedded).get(sql, [oracle](const QString& t) { return makePositional(t, oracle); });
}

QStringList paramNames(const QString& sql)
{
    static TextCache<QStringList> cache;
    return cache.get(sql, [](const QString& t) { return sqlParamNames(t); });
}

// A type not listed, an invalid value included, counts as String.
DataType inferType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: return DataType::Double;
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: return DataType::Int64;
    case QMetaType::Bool: return DataType::Boolean;
    case QMetaType::QDate: return DataType::Date;
    case QMetaType::QDateTime: return DataType::DateTime;
    case QMetaType::QByteArray: return DataType::Blob;
    default: return DataType::String;
    }
}

QMetaType metaTypeOf(DataType t)
{
    switch (t) {
    case DataType::Boolean: case DataType::SByte: case DataType::Int16: case DataType::Int32: return QMetaType(QMetaType::Int);
    case DataType::Int64: return QMetaType(QMetaType::LongLong);
    case DataType::Double: case DataType::BCD: case DataType::FmtBCD: return QMetaType(QMetaType::Double);
    case DataType::Date: return QMetaType(QMetaType::QDate);
    case DataType::Time: case DataType::DateTime: case DataType::DateTimeStamp: return QMetaType(QMetaType::QDateTime);
    case DataType::Blob: return QMetaType(QMetaType::QByteArray);
    default: return QMetaType(QMetaType::QString);
    }
}

// The value as the driver binds it. The embedded database keeps dates as ISO text.
QVariant bindValue(const Param& p, bool embedded)
{
    const DataType t = p.type == DataType::Unknown ? inferType(p.value) : p.type;
    // A null leaves here as an empty value that still has a type, so the conversions below deal
    // with real values.
    if (p.value.isNull() || !p.value.isValid())
        return QVariant(embedded && (t == DataType::Date || t == DataType::DateTime || t == DataType::DateTimeStamp)
                            ? QMetaType(QMetaType::QString) : metaTypeOf(t));
    // Booleans are converted as Int32, in line with metaTypeOf().
    const QVariant v = convertValue(p.value, t == DataType::Boolean ? DataType::Int32 : t, -1);
    if (embedded) {
        // The time of day is dropped: 5 March 2024 14:30 is bound as "2024-03-05".
        if (t == DataType::Date)
            return v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
        if (t == DataType::DateTime || t == DataType::DateTimeStamp || t == DataType::Time)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    } else if (t == DataType::Date) {
        return v.toDateTime().date();
    }
    return v;
}

// NUMBER(p,s) as a driver type: whole numbers up to 18 digits are exact decimals (BCD), larger
// ones and any with a fraction (or no declared precision) wide decimals (FmtBCD).
void setNumberType(ColumnInfo& c, bool constrained, int p, int s)
{
    if (!constrained) {
        c.driverType = DataType::FmtBCD;
        c.precision = 38;
        c.scale = 10;
    } else if (s == 0) {
        // NUMBER(18) gives BCD, NUMBER(19) gives FmtBCD.
        c.driverType = p <= 18 ? DataType::BCD : DataType::FmtBCD;
        c.precision = p;
        c.scale = 0;
    } else {
        // NUMBER(10,2) lands here, and so does a negative scale such as NUMBER(5,-2).
        c.driverType = DataType::FmtBCD;
        c.precision = p;
        c.scale = s;
    }
}

// Column type from a declared SQL type such as "NUMBER(4)", "VARCHAR2(40)" or "DATE".
ColumnInfo fromDeclaredType(const QString& name, const QString& decl)
{
    ColumnInfo c;
    c.name = name;
    // Group 1 is the type name, possibly of several words, group 2 the precision or length, group
    // 3 the scale. A word after the length is skipped, so "VARCHAR2(40 CHAR)" gives VARCHAR2 and
    // 40. The pattern has no end anchor: in "TIMESTAMP(6) WITH TIME ZONE" the tail is ignored.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*([A-Z_][A-Z0-9_]*(?:\\s+[A-Z_][A-Z0-9_]*)*)\\s*(?:\\(\\s*(\\d+)\\s*(?:\\w+\\s*)?(?:,\\s*(-?\\d+)\\s*)?\\))?"));
    const QRegularExpressionMatch m = re.match(decl.toUpper());
    if (!m.hasMatch())
        return c;
    // Collapses inner spaces, so that a name of two words matches the spelling compared below.
    const QString base = m.captured(1).simplified();
    const bool hasP = m.hasCaptured(2);
    const int p = hasP ? m.captured(2).toInt() : -1;
    const int s = m.hasCaptured(3) ? m.captured(3).toInt() : 0;
    if (base == u"NUMBER" || base == u"NUMERIC" || base == u"DECIMAL") {
        setNumberType(c, hasP, p, s);
    } else if (base == u"FLOAT") {
        c.driverType = DataType::FmtBCD;
        c.precision = 38;
        c.scale = 10;
    } else if (base == u"REAL" || base == u"DOUBLE" || base == u"DOUBLE PRECISION" || base == u"BINARY_DOUBLE" || base == u"BINARY_FLOAT") {
        c.driverType = DataType::Double;
    } else if (base == u"INTEGER" || base == u"INT" || base == u"BIGINT" || base == u"SMALLINT" || base == u"TINYINT") {
        c.driverType = DataType::Int64;
    } else if (base.contains(u"CHAR") || base == u"TEXT") {
        c.driverType = DataType::String;
        c.size = hasP ? p : 0;
    } else if (base == u"CLOB" || base == u"NCLOB" || base == u"LONG") {
        // LONG is compared whole, so LONG RAW passes by and reaches the Blob branch.
        c.driverType = DataType::Memo;
    } else if (base == u"DATE" || base.startsWith(u"TIMESTAMP") || base == u"DATETIME") {
        c.driverType = DataType::DateTime;
    } else if (base == u"BLOB" || base == u"RAW" || base == u"LONG RAW") {
        c.driverType = DataType::Blob;
    }
    return c;
}

// Oracle column metadata as the QOCI driver reports it (length = precision, precision = scale
// for numbers; typeID = the OCI external type code).
ColumnInfo fromOracleField(const QSqlField& f)
{
    ColumnInfo c;
    c.name = f.name();
    switch (f.typeID()) {
    case 2: { // NUMBER
        const int p = int(f.length());
        const int s = int(f.precision());
        // A precision of 0 or a scale below -84 counts as no declared precision, which gives 38
        // digits and 10 decimals.
        setNumberType(c, p > 0 && s >= -84, p, s);
        break;
    }
    case 1: case 96: // VARCHAR2, CHAR
        c.driverType = DataType::String;
        c.size = int(f.length());
        break;
    case 12: case 180: case 187: case 188: case 232: // DATE, TIMESTAMP variants
        c.driverType = DataType::DateTime;
        break;
    case 100: case 101: // BINARY_FLOAT, BINARY_DOUBLE
        c.driverType = DataType::Double;
        break;
    case 112: case 8: // CLOB, LONG
        c.driverType = DataType::Memo;
        break;
    case 113: case 23: case 24: // BLOB, RAW, LONG RAW
        c.driverType = DataType::Blob;
        break;
    default:
        break;
    }
    return c;
}

// Type of a column without declared type (an expression), from the values it holds.
void inferFromValues(ColumnInfo& c, const std::vector<std::vector<QVariant>>& rows, size_t col)
{
    // The flags collect the kinds of value seen, since one SQLite column can hold several. The
    // tests after the loop rank them: blob, text, real, integer. Values 1 and 2.5 give Double; 1
    // and "abc" give String with size 3.
    bool blob = false, text = false, real = false, integer = false;
    int width = 0;
    for (const auto& r : rows) {
        const QVariant& v = r[col];
        if (v.isNull())
            continue;
        switch (v.typeId()) {
        case QMetaType::QByteArray: blob = true; break;
        case QMetaType::Double: case QMetaType::Float: real = true; break;
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: integer = true; break;
        default:
            text = true;
            width = std::max(width, int(v.toString().size()));
            break;
        }
    }
    // With no rows, or nothing but nulls, no flag is set and the column becomes String.
    if (blob)
        c.driverType = DataType::Blob;
    else if (text)
        c.driverType = DataType::String, c.size = width;
    else if (real)
        c.driverType = DataType::Double;
    else if (integer)
        c.driverType = DataType::Int64;
    else
        c.driverType = DataType::String;
}

QString driverErrorText(QSqlError::ErrorType type)
{
    switch (type) {
    case QSqlError::ConnectionError: return QStringLiteral("A conexão com o banco de dados não está disponível.");
    case QSqlError::StatementError: return QStringLiteral("O driver do banco de dados recusou o comando.");
    case QSqlError::TransactionError: return QStringLiteral("O driver do banco de dados recusou a transação.");
    default: return QStringLiteral("O driver do banco de dados falhou sem dizer o motivo.");
    }
}

} // namespace

// The connection is borrowed: the query keeps the pointer, does not delete it, and needs it alive
// whenever it runs.
Query::Query(Connection* connection) : conn_(connection) {}

Query::~Query() = default;

QStringList& Query::sql()
{
    // Edits through this reference go unannounced; reparse() notices them by comparing lines_ with
    // parsedLines_.
    return lines_;
}

void Query::setSql(const QStringList& lines)
{
    lines_ = lines;
}

void Query::setSqlText(const QString& text)
{
    // The two-character break comes first in the pattern, so that a Windows line end counts as one
    // break. An empty text gives no lines rather than one empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    lines_ = text.isEmpty() ? QStringList() : text.split(breaks);
}

QString Query::sqlText() const
{
    return lines_.join(QLatin1Char('\n'));
}

void Query::reparse() const
{
    // The same lines as at the last parse (shared, so compared by identity first): nothing to do.
    if (parsed_ && lines_ == parsedLines_)
        return;
    const QString text = sqlText();
    // Stored before the text check, so that the next call can stop at the line comparison.
    parsedLines_ = lines_;
    // The lines can differ while the joined text is the same, as when one line holding a break is
    // split in two; the parameters then stay as they are.
    if (parsed_ && text == parsedText_)
        return;
    // Changing the parameters from ":a, :b" to ":B, :c" gives B with the type and value of b, then
    // an unbound c; a is dropped.
    std::vector<Param> next;
    for (const QString& name : paramNames(text)) {
        Param p;
        p.name = name;
        for (const Param& old : params_)
            if (old.name.compare(name, Qt::CaseInsensitive) == 0) {
                p.type = old.type;
                p.value = old.value;
                p.bound = old.bound;
                break;
            }
        next.push_back(std::move(p));
    }
    // Replacing the vector invalidates pointers and references from findParam() and paramByName(),
    // so do not keep them across a change of the text.
    params_ = std::move(next);
    parsedText_ = text;
    parsed_ = true;
}

std::vector<Param> Query::params() const
{
    reparse();
    return params_;
}

Param* Query::findParam(const QString& name)
{
    reparse();
    for (Param& p : params_)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

Param& Query::paramByName(const QString& name)
{
    if (Param* p = findParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("O comando não tem o parâmetro \"%1\".").arg(name), secret ? QString() : sqlText());
}

void Query::setParam(const QString& name, const QVariant& value, DataType type)
{
    Param& p = paramByName(name);
    // A given type wins, then one inferred from the value. An invalid value keeps the earlier
    // type, so a cleared Date parameter stays a Date.
    p.type = type == DataType::Unknown ? (value.isValid() ? inferType(value) : p.type) : type;
    p.value = value;
    // Set for a null value too: run() accepts an explicit NULL but refuses a parameter that was
    // never set.
    p.bound = true;
    if (paramSet)
        paramSet(p);
}

void Query::setDate(const QString& name, const QDate& d)
{
    setParam(name, d.isValid() ? QVariant(d) : QVariant(), DataType::Date);
}

EDatabaseError Query::failure(const QSqlError& e, const QString& headline) const
{
    // The database's own message as it gave it. A failure of the driver itself (no message from
    // the database, or Qt's own text in its place, as in "Driver not loaded") is told in
    // Portuguese, with the driver's text among the details.
    QString cause = e.databaseText().trimmed();
    QString details = secret ? QString() : sqlText();
    if (cause.isEmpty() || cause == e.driverText().trimmed()) {
        cause = driverErrorText(e.type());
        const QString driver = e.driverText().trimmed();
        if (!driver.isEmpty())
            details = details.isEmpty() ? driver : details + QStringLiteral("\n\n") + driver;
    } else if (const QString text = databaseFailureText(cause, e.nativeErrorCode()); !text.isEmpty()) {
        // The kinds a user meets are told in Portuguese; the database's words go to the details.
        details = details.isEmpty() ? cause : cause + QStringLiteral("\n\n") + details;
        cause = text;
    }
    return EDatabaseError::fromDatabase(headline, cause, details);
}

std::unique_ptr<QSqlQuery> Query::run(const QString& headline)
{
    if (!conn_)
        throw EDatabaseError(QStringLiteral("O comando não tem conexão com o banco de dados."));
    reparse();
    const QString text = sqlText();
    conn_->ensureConnected();
    const bool embedded = conn_->isEmbedded();
    const QStringList statements = conn_->nativeStatements(text);

    // Each round replaces the previous query, so the last statement's result is the one returned.
    // It stays null when the text yields no statements: execSQL() accepts that, openAll() raises
    // an error.
    std::unique_ptr<QSqlQuery> last;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        // The markers come from the translated statement, so its parameter names must still occur
        // in the text as written, where paramByName() looks them up.
        const PositionalSql ps = toPositional(statements[i], !embedded);
        last = std::make_unique<QSqlQuery>(conn_->database());
        QSqlQuery& q = *last;
        // Has to be set before execution to spare the driver from caching rows; openAll() reads
        // them once, front to back.
        q.setForwardOnly(true);
        if (!q.prepare(ps.text))
            throw failure(q.lastError(), headline);
        // The names follow the order of the markers and addBindValue() binds by position, so a
        // parameter used twice is added twice.
        for (const QString& name : ps.names) {
            const Param& p = paramByName(name);
            if (!p.bound)
                throw EDatabaseError(QStringLiteral("O parâmetro \"%1\" do comando não tem valor.").arg(p.name),
                                     secret ? QString() : sqlText());
            q.addBindValue(bindValue(p, embedded));
        }
        // A failure ends the loop. No transaction is opened here, so run() itself does not undo
        // the statements already executed.
        if (!q.exec())
            throw failure(q.lastError(), headline);
    }
    return last;
}

void Query::execSQL()
{
    run(QStringLiteral("O banco de dados não executou um comando."));
}

ResultSet Query::openAll()
{
    const QString headline = QStringLiteral("Não foi possível ler dados do banco de dados.");
    const std::unique_ptr<QSqlQuery> last = run(headline);
    if (!last)
        throw EDatabaseError(QStringLiteral("O comando de consulta está vazio."));
    QSqlQuery& q = *last;
    ResultSet rs;
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    const bool embedded = conn_->isEmbedded();
    sqlite3_stmt* stmt = nullptr;
    if (embedded) {
        // Qt's SQLite driver exposes its statement as a QVariant holding a sqlite3_stmt*, so
        // constData() points to that pointer. The type name is checked before the cast; without a
        // handle the columns are typed from their values.
        const QVariant h = q.result()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
            stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
    }
    std::vector<bool> declared(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        ColumnInfo c;
        if (embedded) {
            // SQLite gives null here for an expression such as count(*).
            const char* decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
            c = fromDeclaredType(rec.fieldName(i), decl ? QString::fromUtf8(decl) : QString());
        } else {
            c = fromOracleField(rec.field(i));
        }
        declared[size_t(i)] = c.driverType != DataType::Unknown;
        rs.columns.push_back(c);
    }
    // Cells stay as the driver gave them for now, because inferFromValues() needs a column's raw
    // values before they are converted.
    while (q.next()) {
        std::vector<QVariant> row(static_cast<size_t>(n), QVariant());
        for (int i = 0; i < n; ++i)
            row[size_t(i)] = q.value(i);
        rs.rows.push_back(std::move(row));
    }
    // next() returns false at the end and on an error alike, so without this check a broken fetch
    // would pass for a short result.
    if (q.lastError().isValid())
        throw failure(q.lastError(), headline);
    for (int i = 0; i < n; ++i) {
        ColumnInfo& c = rs.columns[size_t(i)];
        if (!declared[size_t(i)])
            inferFromValues(c, rs.rows, size_t(i));
        // The map rules come after inference, so that they reach inferred types too, and before
        // the conversion, which uses their outcome.
        c.driverType = applyMapRules(conn_->mapRules, c.driverType, c.precision, c.scale);
        // A date or time in local time costs a time-zone look-up each; a column repeats its
        // value from row to row (the day, the closing date), so a repeated value is converted once.
        const bool temporal = c.driverType == DataType::Date || c.driverType == DataType::Time
            || c.driverType == DataType::DateTime || c.driverType == DataType::DateTimeStamp;
        // The column's previous raw cell and its converted form. For the raw dates D, D, E, D the
        // conversion runs three times: the second D is copied, the last is not, since E came
        // between.
        QVariant lastIn, lastOut;
        for (auto& row : rs.rows) {
            QVariant& cell = row[size_t(i)];
            if (temporal && lastIn.isValid() && !cell.isNull() && cell.typeId() == lastIn.typeId() && cell == lastIn) {
                cell = lastOut;
                continue;
            }
            QVariant out = convertValue(cell, c.driverType, c.scale);
            if (temporal) {
                // The raw cell can be moved from, as it is overwritten just below.
                lastIn = std::move(cell);
                lastOut = out;
            }
            cell = std::move(out);
        }
    }
    return rs;
}

// Text and values are copied on the calling thread, so later edits do not reach the worker. The
// query must still exist when result() is called, because the fallback runs it, and must be
// unchanged until then for sql() and params() to describe the rows.
ParallelFetch::ParallelFetch(Query& query) : query_(query), lines_(query.sql()), params_(query.params())
{
    // A closed connection is not opened here: its connect, and whatever error that brings, belongs
    // to the query run at result(). On a single processor the two statements would only take
    // turns, with a second connection to open on top.
    Connection* conn = query.connection();
    std::function<std::unique_ptr<Connection>()> makeCopy;
    if (conn && !conn->inReadSnapshot() && QThread::idealThreadCount() > 1)
        makeCopy = conn->sessionCopy();
    if (!makeCopy) {
        // finished_ is set although nothing has run, so that result() does not wait for a worker
        // that was never started.
        fallback_ = true;
        finished_ = true;
        return;
    }
    // Started in the body, once mutex_, done_ and the flags exist, since worker_ is declared
    // before them. The worker takes secret and makeCopy by value and leaves query_ alone, as the
    // caller may be using it.
    worker_ = std::thread([this, makeCopy = std::move(makeCopy), secret = query.secret] {
        std::unique_ptr<Connection> copy;
        try {
            copy = makeCopy();
        } catch (...) {
            // A failed connect is not reported; result() runs the query on the calling thread
            // instead.
            const std::lock_guard lock(mutex_);
            fallback_ = true;
            finished_ = true;
            done_.notify_all();
            return;
        }
        {
            // Checking cancelled_ and publishing copy_ under one lock leaves no gap: either the
            // destructor finds copy_ and interrupts it, or the worker sees cancelled_ and stops
            // here.
            const std::lock_guard lock(mutex_);
            if (cancelled_) {
                finished_ = true;
                done_.notify_all();
                return;
            }
            copy_ = copy.get();
        }
        // interrupt() can come before the statement is running; the watched flag covers one that
        // starts later.
        copy->watchCancel(&cancel_);
        ResultSet rows;
        std::exception_ptr error;
        try {
            Query q(copy.get());
            q.secret = secret;
            q.setSql(lines_);
            // Unbound parameters stay unbound, so openAll() raises the same error as on the
            // caller's query.
            for (const Param& p : params_)
                if (p.bound)
                    q.setParam(p.name, p.value, p.type);
            rows = q.openAll();
        } catch (...) {
            error = std::current_exception();
        }
        {
            // Withdrawn before the connection closes, so that the destructor cannot interrupt one
            // that is gone.
            const std::lock_guard lock(mutex_);
            copy_ = nullptr;
        }
        copy->watchCancel(nullptr);
        copy.reset(); // closed on the thread that opened it
        // The outcome is published in one locked section, so a waiter that sees finished_ also
        // sees rows_ and error_.
        const std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
        error_ = error;
        finished_ = true;
        done_.notify_all();
    });
}

ParallelFetch::~ParallelFetch()
{
    if (!worker_.joinable())
        return;
    {
        // This lock ends before join(): the worker needs the mutex to finish, so joining while
        // holding it would deadlock.
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
        cancel_ = true;
        if (copy_)
            copy_->interrupt();
    }
    // Needed even after cancelling: the worker uses this object's members, and destroying a
    // joinable std::thread terminates the program.
    worker_.join();
}

ResultSet ParallelFetch::result()
{
    {
        std::unique_lock lock(mutex_);
        // The predicate covers a worker that finished before this call, and spurious wake-ups.
        done_.wait(lock, [this] { return finished_; });
    }
    // Once joined, the worker can no longer touch the members, so they are read below without the
    // lock.
    if (worker_.joinable())
        worker_.join();
    if (fallback_)
        return query_.openAll();
    if (error_)
        std::rethrow_exception(error_);
    // Moves the rows out, so a second call would not get them again.
    return std::move(rows_);
}

} // namespace esc::data
