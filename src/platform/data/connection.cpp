#include "platform/data/connection.h"

#include "platform/common/errors.h"
#include "platform/common/text.h"
#include "platform/data/oracle_texts.h"
#include "platform/data/query.h"
#include "platform/data/sqltranslate.h"
#include "platform/data/textcache.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <atomic>
#include <sqlite3.h>
#include <utility>

namespace esc::data {

namespace {

EmbeddedDriver& embeddedDriver()
{
    static EmbeddedDriver driver;
    return driver;
}

const QString kDriverId = QStringLiteral("DriverID");
const QString kDatabase = QStringLiteral("Database");
const QString kUserName = QStringLiteral("User_Name");
const QString kPassword = QStringLiteral("Password");

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Values of the credentials and the database name are stored without surrounding blanks.
QString normalizedValue(const QString& name, const QString& value)
{
    if (sameName(name, kDatabase) || sameName(name, kUserName) || sameName(name, kPassword))
        return esc::trimBlanksAndControls(value);
    return value;
}

// Qt keeps its connections in one process-wide registry, which several copies of this layer (a
// host that links it and also loads the library) share: the name carries the copy's own counter
// address as well as the count, so two copies never take each other's connection.
QString uniqueQtName(const QString& base)
{
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("%1#%2#%3").arg(base).arg(quintptr(&counter), 0, 16).arg(++counter);
}

// A value from outside, as an error text may quote it: its first 40 characters at most, the
// control characters shown as blanks.
QString shortened(const QString& value)
{
    constexpr qsizetype kMax = 40;
    QString v = value.left(kMax);
    for (QChar& c : v)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return value.size() > kMax ? v + QStringLiteral("… (%1 caracteres)").arg(value.size()) : v;
}

QString errorText(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    return t;
}

} // namespace

EmbeddedDriver setEmbeddedDriver(EmbeddedDriver driver)
{
    return std::exchange(embeddedDriver(), std::move(driver));
}

Connection::Connection(QString connectionName, QObject* parent)
    : QObject(parent), name_(std::move(connectionName)), qtName_(uniqueQtName(name_))
{
    params_.emplace_back(kDriverId, QStringLiteral("Ora"));
}

Connection::~Connection()
{
    if (connected_) {
        connected_ = false;
        dropQtConnection();
    }
}

QString Connection::param(const QString& name) const
{
    for (const auto& [n, v] : params_)
        if (sameName(n, name))
            return v;
    return {};
}

bool Connection::hasParam(const QString& name) const
{
    for (const auto& p : params_)
        if (sameName(p.first, name))
            return true;
    return false;
}

void Connection::setParam(const QString& name, const QString& value)
{
    const QString v = normalizedValue(name, value);
    for (auto& p : params_) {
        if (sameName(p.first, name)) {
            if (p.second == v)
                return;
            close();
            p.second = v;
            return;
        }
    }
    close();
    params_.emplace_back(name, v);
}

void Connection::removeParam(const QString& name)
{
    if (!hasParam(name))
        return;
    close();
    std::erase_if(params_, [&](const auto& p) { return sameName(p.first, name); });
}

void Connection::setParams(const std::vector<std::pair<QString, QString>>& list)
{
    std::vector<std::pair<QString, QString>> next;
    next.reserve(list.size());
    for (const auto& [n, v] : list)
        next.emplace_back(n, normalizedValue(n, v));
    if (next == params_)
        return;
    close();
    params_ = std::move(next);
}

bool Connection::isEmbedded() const
{
    return sameName(driverId(), QStringLiteral("SQLite"));
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(qtName_, false);
}

void Connection::open()
{
    if (connected_)
        return;
    if (beforeConnect)
        beforeConnect(*this);
    const QString id = driverId();
    if (sameName(id, QStringLiteral("Ora")))
        connectOracle();
    else if (isEmbedded())
        connectEmbedded();
    else
        throw EDatabaseError(QStringLiteral("Não é possível conectar: o DriverID \"%1\" é desconhecido (os válidos são Ora e SQLite).")
                                 .arg(shortened(id)));
    connected_ = true;
    emit connectedChanged(true);
    // An error here goes to whoever asked for the connect; the connection stays open.
    if (afterConnect)
        afterConnect(*this);
}

void Connection::close()
{
    if (!connected_)
        return;
    connected_ = false;
    snapshot_ = false; // ends with the session
    dropQtConnection();
    emit connectedChanged(false);
}

void Connection::dropQtConnection()
{
    {
        const std::lock_guard lock(handleMutex_);
        handle_ = nullptr;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(qtName_, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(qtName_);
}

void Connection::connectOracle()
{
    const QString driver = QStringLiteral("QOCI");
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw EDatabaseError(QStringLiteral("Não é possível conectar: o driver de banco de dados %1 (DriverID \"Ora\") não está instalado.").arg(driver));
    QString cause;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, qtName_);
        db.setDatabaseName(param(kDatabase));
        db.setUserName(param(kUserName));
        db.setPassword(param(kPassword));
        // Rows reach the client in batches, not one round trip a row: the client library keeps up
        // to 1,000 rows (at most 4 MiB) of a statement ahead of the fetch. A 5,000-lot schedule
        // (about 15,000 rows) then takes some 15 round trips.
        db.setConnectOptions(QStringLiteral("OCI_ATTR_PREFETCH_ROWS=1000;OCI_ATTR_PREFETCH_MEMORY=4194304"));
        if (!db.open())
            cause = errorText(db.lastError());
        else
            return;
    }
    dropQtConnection();
    throw EDatabaseError(QStringLiteral("Não foi possível conectar ao banco de dados: %1").arg(cause));
}

void Connection::connectEmbedded()
{
    const EmbeddedDriver& embedded = embeddedDriver();
    if (!embedded.openSession)
        throw EDatabaseError(QStringLiteral("Não é possível conectar: este programa não tem o banco de dados embutido (DriverID \"SQLite\")."));
    const QString driver = QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw EDatabaseError(QStringLiteral("Não é possível conectar: o driver de banco de dados %1 (DriverID \"SQLite\") não está instalado.").arg(driver));
    const QString path = param(kDatabase);
    if (path.isEmpty())
        throw EDatabaseError(QStringLiteral("Não é possível conectar: nenhum arquivo de banco de dados foi informado."));
    // A plant database is never created by connecting.
    if (!QFileInfo::exists(path))
        throw EDatabaseError(QStringLiteral("Não é possível conectar: o arquivo de banco de dados %1 não existe.").arg(path));
    try {
        // Undoes what an interrupted writer left, and picks how to open a read-only medium.
        const QString name = embedded.prepareFiles ? embedded.prepareFiles(path) : path;
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, qtName_);
        db.setDatabaseName(name);
        db.setConnectOptions(name.startsWith(QLatin1String("file:"))
                                 ? embedded.connectOptions + QStringLiteral(";QSQLITE_OPEN_URI")
                                 : embedded.connectOptions);
        if (!db.open())
            throw EDatabaseError(QStringLiteral("Não foi possível abrir o banco de dados %1: %2").arg(path, errorText(db.lastError())));
        const QVariant h = db.driver()->handle();
        sqlite3* raw = nullptr;
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            raw = *static_cast<sqlite3* const*>(h.constData());
        if (!raw)
            throw EDatabaseError(QStringLiteral("Não é possível conectar: o driver %1 não entregou a conexão aberta.").arg(driver));
        // Schemas, functions and the user's login (or the copied session); a failure here fails
        // the connect.
        if (resume_)
            embedded.resumeSession(raw, path, resume_.get());
        else
            embedded.openSession(raw, path, param(kUserName), param(kPassword));
        const std::lock_guard lock(handleMutex_);
        handle_ = raw;
    } catch (...) {
        dropQtConnection();
        throw;
    }
}

QStringList Connection::nativeStatements(const QString& oracleSql) const
{
    if (!isEmbedded())
        return {oracleSql};
    static TextCache<QStringList> translations;
    return translations.get(oracleSql, [](const QString& t) { return translateOracleToSqlite(t); });
}

std::function<std::unique_ptr<Connection>()> Connection::sessionCopy() const
{
    const EmbeddedDriver& embedded = embeddedDriver();
    if (!connected_ || !isEmbedded() || !embedded.saveSession || !embedded.resumeSession)
        return {};
    sqlite3* raw = nullptr;
    {
        const std::lock_guard lock(handleMutex_);
        raw = handle_;
    }
    std::shared_ptr<const void> saved = raw ? embedded.saveSession(raw) : nullptr;
    if (!saved)
        return {};
    return [name = name_, params = params_, rules = mapRules, saved = std::move(saved)] {
        auto copy = std::make_unique<Connection>(name + QStringLiteral("-copia"));
        copy->params_ = params;
        copy->mapRules = rules;
        copy->resume_ = saved;
        copy->open();
        return copy;
    };
}

void Connection::interrupt()
{
    const std::lock_guard lock(handleMutex_);
    if (handle_)
        sqlite3_interrupt(handle_);
}

void Connection::watchCancel(const std::atomic<bool>* flag)
{
    const std::lock_guard lock(handleMutex_);
    if (!handle_)
        return;
    // Called every few hundred steps of a statement: a flag set before the statement started
    // stops it too, which sqlite3_interrupt alone does not (it is forgotten when no statement runs).
    sqlite3_progress_handler(handle_, flag ? 200 : 0,
                             flag ? +[](void* f) { return static_cast<const std::atomic<bool>*>(f)->load() ? 1 : 0; } : nullptr,
                             const_cast<std::atomic<bool>*>(flag));
}

ReadSnapshot::ReadSnapshot(Connection& connection) : c_(connection)
{
    c_.ensureConnected();
    if (c_.snapshot_)
        return;
    if (c_.isEmbedded()) {
        const EmbeddedDriver& embedded = embeddedDriver();
        sqlite3* raw = nullptr;
        {
            const std::lock_guard lock(c_.handleMutex_);
            raw = c_.handle_;
        }
        if (!embedded.beginRead || !embedded.endRead || !raw)
            return; // nothing to share a moment with: the statements run one by one
        embedded.beginRead(raw);
    } else {
        // Without a transaction of its own the driver commits after every statement, which would
        // end the read-only transaction at once.
        QSqlDatabase db = c_.database();
        if (!db.transaction())
            throw EDatabaseError(QStringLiteral("Não foi possível iniciar a leitura do banco de dados."),
                                 errorText(db.lastError()));
        try {
            Query q(&c_);
            q.setSqlText(QString::fromLatin1(oracle::kReadOnlyTransaction));
            q.execSQL();
        } catch (...) {
            db.rollback();
            throw;
        }
    }
    c_.snapshot_ = true;
    owner_ = true;
}

ReadSnapshot::~ReadSnapshot()
{
    if (!owner_ || !c_.snapshot_ || !c_.connected_)
        return;
    c_.snapshot_ = false;
    if (c_.isEmbedded()) {
        sqlite3* raw = nullptr;
        {
            const std::lock_guard lock(c_.handleMutex_);
            raw = c_.handle_;
        }
        if (raw && embeddedDriver().endRead)
            embeddedDriver().endRead(raw);
    } else {
        QSqlDatabase db = c_.database();
        db.commit(); // a read-only transaction has nothing to keep; a failure leaves nothing either
    }
}

QString Connection::nativeSql(const QString& oracleSql) const
{
    return nativeStatements(oracleSql).join(QStringLiteral(";\n"));
}

} // namespace esc::data
