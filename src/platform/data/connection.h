#pragma once
// Database connection: a NAME=VALUE parameter list, on-demand connect, connect events and
// data-type map rules, over QSqlDatabase.
//
// Driver ids: "Ora" -> Qt's QOCI driver; "SQLite" -> an embedded database: QSQLITE plus the
// session set-up that the embedded database plugs in (EmbeddedDriver) and the Oracle-to-SQLite
// translation. A driver that is not installed fails the connect with an EDatabaseError naming it.
#include "platform/data/field.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct sqlite3;

namespace esc::data {

// What an embedded database plugs into this layer, once, when the program starts: the options
// its connections are opened with and the set-up that turns a freshly opened handle into a
// session (schemas, functions, the user's login). The data layer knows nothing else about it.
struct EmbeddedDriver {
    QString connectOptions; // QSqlDatabase::setConnectOptions for its QSQLITE connections
    // Prepares `handle`, opened on the database file `path`, as a session of `user`. Throws
    // EDatabaseError with a short text that never holds the password; the connect then fails.
    void (*openSession)(sqlite3* handle, const QString& path, const QString& user, const QString& password) = nullptr;
    // A copy of the session state of an open `handle`, taken on the thread that uses it (nullptr
    // when it has none), and the set-up that makes another freshly opened handle on the same
    // file a second connection of that session, without a login. Either may be missing: sessions
    // are then not shared.
    std::shared_ptr<const void> (*saveSession)(sqlite3* handle) = nullptr;
    void (*resumeSession)(sqlite3* handle, const QString& path, const void* saved) = nullptr;
    // Run before a handle opens the database file `path`: makes the files readable (undoing what
    // an interrupted writer left) and returns the name to open (the path, or a "file:" URI).
    // Throws EDatabaseError; the connect then fails. Missing: the path as it is.
    QString (*prepareFiles)(const QString& path) = nullptr;
    // One read transaction on an open handle (ReadSnapshot). Missing: statements run one by one.
    void (*beginRead)(sqlite3* handle) = nullptr;
    void (*endRead)(sqlite3* handle) = nullptr;
};

// Installs the driver for the driver id "SQLite" and returns the one it replaces (an empty
// driver when there was none). Without a driver an embedded connect fails with a clear error.
EmbeddedDriver setEmbeddedDriver(EmbeddedDriver driver);

class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QString connectionName = QStringLiteral("OracleConnection"), QObject* parent = nullptr);
    ~Connection() override;

    const QString& connectionName() const { return name_; }

    // Parameter list. Names are compared without regard to case; the first entry of a name counts.
    // "Database", "User_Name" and "Password" are stored trimmed of blanks and control characters.
    // Changing a value (or removing an entry) while connected closes the connection first.
    QString param(const QString& name) const;     // "" when absent
    bool hasParam(const QString& name) const;
    void setParam(const QString& name, const QString& value);
    void removeParam(const QString& name);
    std::vector<std::pair<QString, QString>> params() const { return params_; }
    void setParams(const std::vector<std::pair<QString, QString>>& list); // replaces the whole list
    QString driverId() const { return param(QStringLiteral("DriverID")); }

    bool loginPrompt = false; // a connect never asks for credentials
    std::vector<MapRule> mapRules;

    // Events. afterConnect runs after every successful connect, before the statement that caused
    // an on-demand connect. An exception from it propagates to whoever asked for the connect and
    // leaves the connection open.
    std::function<void(Connection&)> beforeConnect;
    std::function<void(Connection&)> afterConnect;

    bool connected() const { return connected_; }
    void open();   // no-op when connected
    void close();  // no-op when closed
    void ensureConnected() { if (!connected_) open(); }

    // The underlying Qt connection (valid while connected).
    QSqlDatabase database() const;
    bool isEmbedded() const; // the embedded plant database (SQLite)

    // Statement text as the database receives it: Oracle syntax for "Ora", translated otherwise.
    QString nativeSql(const QString& oracleSql) const;
    // The statements the database runs, in order, for one statement in Oracle syntax (several for
    // an anonymous block on the embedded database).
    QStringList nativeStatements(const QString& oracleSql) const;

    // A maker of a second connection to this open connection's session (same user, role, session
    // company and date format, no login), for statements run on another thread: call it on that
    // thread, and use and destroy the connection there. Empty when the session cannot be shared
    // (a server database, whose second connection would be a second login).
    std::function<std::unique_ptr<Connection>()> sessionCopy() const;
    // Stops the statement this connection is running, from any thread (embedded database only):
    // it fails with an interruption error. Nothing happens when none runs.
    void interrupt();
    // Every statement of the embedded database stops with an interruption error while *flag is
    // true, also one that starts after it was set (nullptr: no flag). The flag must outlive the
    // connection or be replaced first.
    void watchCancel(const std::atomic<bool>* flag);

    // Whether a ReadSnapshot of this connection is open.
    bool inReadSnapshot() const { return snapshot_; }

signals:
    void connectedChanged(bool connected);

private:
    friend class ReadSnapshot;
    void connectOracle();
    void connectEmbedded();
    void dropQtConnection();

    QString name_;
    QString qtName_;
    std::vector<std::pair<QString, QString>> params_;
    bool connected_ = false;
    std::shared_ptr<const void> resume_; // a copy of a session: connect without a login
    mutable std::mutex handleMutex_;     // guards handle_ against interrupt() from other threads
    sqlite3* handle_ = nullptr;          // the embedded connection's handle while open
    bool snapshot_ = false;              // a ReadSnapshot is open
};

// The statements run on a connection while it lives see the database at one moment: on the
// embedded database one read transaction of the connection, every file of the database taken at
// the start; on Oracle a read-only transaction ("SET TRANSACTION READ ONLY"), ended by a commit.
// It connects a closed connection. A second connection of the session does not share it, so a
// ParallelFetch reads on the connection itself while one is open. Nested snapshots are one.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection& connection);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Connection& c_;
    bool owner_ = false; // this one began the transaction
};

} // namespace esc::data
