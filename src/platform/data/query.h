#pragma once
// A SQL statement on a Connection: text kept as lines, named parameters (":name", matched without
// regard to case, usable several times), execution without a result set, or a full fetch.
#include "platform/data/field.h"

#include <QStringList>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QSqlError;
class QSqlQuery;

namespace esc { class EDatabaseError; }

namespace esc::data {

class Connection;

struct Param {
    QString name;          // as first spelled in the text
    DataType type = DataType::Unknown;
    QVariant value;        // null = SQL NULL
    bool bound = false;
};

// The rows of a fetched result.
struct ResultSet {
    std::vector<ColumnInfo> columns;     // after the connection's map rules
    std::vector<std::vector<QVariant>> rows;
};

class Query {
public:
    explicit Query(Connection* connection = nullptr);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Connection* connection() const { return conn_; }
    void setConnection(Connection* c) { conn_ = c; }

    // SQL text as lines; editing it re-derives the parameter list (values of parameters whose
    // names remain are kept).
    QStringList& sql();                      // mutable access; parameters follow the text on next use
    const QStringList& sql() const { return lines_; }
    void setSql(const QStringList& lines);
    void setSqlText(const QString& text);    // split at line breaks
    QString sqlText() const;                 // lines joined with "\n"

    // Parameters in order of first appearance.
    std::vector<Param> params() const;
    Param& paramByName(const QString& name); // raises EDatabaseError when the text has no such parameter
    Param* findParam(const QString& name);
    void setParam(const QString& name, const QVariant& value, DataType type = DataType::Unknown);
    void setFloat(const QString& name, double v) { setParam(name, v, DataType::Double); }
    void setDate(const QString& name, const QDate& d);
    void setString(const QString& name, const QString& s) { setParam(name, s, DataType::String); }

    // When set, errors never carry this statement in their details (for statements that carry a
    // secret).
    bool secret = false;

    // Called after a parameter's value is set (setParam and the typed setters), with the parameter.
    std::function<void(const Param&)> paramSet;

    // Runs a statement that returns no rows (DML, DDL, PL/SQL block, SET ROLE).
    void execSQL();
    // Runs a query and fetches every row.
    // Errors: EDatabaseError whose main text is a generic Portuguese sentence (a caller's context,
    // esc::inContext, replaces it) and the database's own message; its details hold the statement
    // as written here (never the translation the embedded database runs), or nothing when secret.
    ResultSet openAll();

private:
    void reparse() const;
    // Runs the statements of the text in order and returns the last one, ready to fetch.
    std::unique_ptr<QSqlQuery> run(const QString& headline);
    EDatabaseError failure(const QSqlError& e, const QString& headline) const;
    Connection* conn_;
    QStringList lines_;
    mutable QString parsedText_;
    mutable QStringList parsedLines_;
    mutable bool parsed_ = false;
    mutable std::vector<Param> params_;
};

// Reads a query's rows on a second connection of its session, in a worker thread, while the
// calling thread goes on: the copy runs the query's text with the values its parameters had at
// the start. result() waits and returns the rows, or throws the query's error as openAll()
// would. When the connection is closed or inside a ReadSnapshot (which a second connection does
// not share), its session cannot be shared, its second connection cannot be made (or would not
// be on the same file) or the machine has a single processor, result() runs the query itself, on
// the calling thread. Destroying it before result() stops the statement, whenever it starts,
// and waits for the thread.
class ParallelFetch {
public:
    explicit ParallelFetch(Query& query);
    ~ParallelFetch();
    ParallelFetch(const ParallelFetch&) = delete;
    ParallelFetch& operator=(const ParallelFetch&) = delete;

    // The text and the parameter values the rows were read with.
    const QStringList& sql() const { return lines_; }
    const std::vector<Param>& params() const { return params_; }
    ResultSet result();

private:
    Query& query_;
    QStringList lines_;
    std::vector<Param> params_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool fallback_ = false;      // no second connection: result() runs the query here
    bool cancelled_ = false;
    std::atomic<bool> cancel_{false}; // read by the copy's statements while they run
    Connection* copy_ = nullptr; // the worker's connection while it runs, for interrupt()
    ResultSet rows_;
    std::exception_ptr error_;
};

} // namespace esc::data
