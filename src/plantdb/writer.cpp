/*
 * Opens existing plant databases with owner rights and builds new ones. A build first refuses bad
 * input, then creates empty private files, opens and attaches them, and keeps one transaction open
 * for the schema, the first rows and the caller's inserts until commit(). The committed_ flag and
 * the list of created files decide what cleanup() undoes. Errors from exec() and from failed
 * inserts pass through checkedStep(), which reports them as an interrupt or as a write failure
 * with the system's reason where one applies.
 */
#include "plantdb/writer.h"

#include "plantdb/password.h"
#include "plantdb/create.h"
#include "platform/common/errors.h"
#include "platform/common/settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace plantdb::detail {

extern const char* const kSchemaSql;

QString storedDate(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString storedDateTime(const QDateTime& dt)
{
    // The full time is compared, so only exact midnight is shortened to the bare date;
    // milliseconds are dropped from other times.
    if (dt.time() == QTime(0, 0))
        return storedDate(dt.date());
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The reason a file operation failed, from the system's error number.
static QString writeFailureReason(int err)
{
    switch (err) {
    case ENOSPC: return QStringLiteral("não há espaço disponível no dispositivo");
    case EFBIG: return QStringLiteral("arquivo grande demais para o limite de tamanho de arquivo");
    case EDQUOT: return QStringLiteral("cota de disco excedida");
    case EIO: return QStringLiteral("erro de entrada/saída");
    case EROFS: return QStringLiteral("sistema de arquivos somente para leitura");
    case EACCES: return QStringLiteral("permissão negada");
    case ENOENT: return QStringLiteral("arquivo ou pasta inexistente");
    case ENOTDIR: return QStringLiteral("não é uma pasta");
    case EISDIR: return QStringLiteral("é uma pasta");
    default: return QStringLiteral("erro do sistema %1 (%2)").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}

static sqlite3* openFile(const QString& path, bool create)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and the handle holds the
        // error, so it is read before the close. A null handle means there was no memory for it.
        const int err = db ? sqlite3_system_errno(db) : 0;
        const QString error = err ? writeFailureReason(err) : db ? lastError(db) : QStringLiteral("sem memória");
        sqlite3_close(db);
        throw esc::EDatabaseError(QStringLiteral("Não foi possível abrir %1: %2").arg(path, error));
    }
    sqlite3_extended_result_codes(db, 1);
    return db;
}

OwnerConnection::OwnerConnection(const QString& path)
{
    const QFileInfo main(path);
    // SQLite accepts an empty file as an empty database, so size 0 is refused here along with a
    // missing file.
    if (!main.isFile() || main.size() == 0)
        throw esc::EDatabaseError(QStringLiteral("Banco de dados da planta não encontrado: %1").arg(path));
    db_ = openFile(path, false);
    try {
        sqlite3_stmt* st = nullptr;
        int id = 0;
        if (sqlite3_prepare_v2(db_, "PRAGMA main.application_id", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            id = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        if (id != kApplicationId)
            throw esc::EDatabaseError(QStringLiteral("O arquivo %1 não é um banco de dados da planta.").arg(path));
        attachSchemas(db_, path, true);
        installSession(db_, true, QString());
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

OwnerConnection::~OwnerConnection()
{
    sqlite3_close(db_);
}

// Stops the running statement once the creation is interrupted.
static int stopWhenInterrupted(void*)
{
    return creationInterrupted() ? 1 : 0;
}

// Runs `step` on the new database; a failure after an interrupt is the interrupt, and a failed
// write of the files says so with the system's reason.
template <typename F>
static void checkedStep(sqlite3* db, const QString& path, F&& step)
{
    if (creationInterrupted())
        throw CreationInterrupted();
    try {
        step();
    } catch (const esc::Exception&) {
        if (creationInterrupted())
            throw CreationInterrupted();
        // Extended codes keep the primary code in the low byte: SQLITE_IOERR_WRITE is 778, and 778
        // & 0xff is 10, SQLITE_IOERR.
        const int code = sqlite3_extended_errcode(db) & 0xff;
        const int err = sqlite3_system_errno(db);
        if ((code == SQLITE_FULL || code == SQLITE_IOERR) && err != 0)
            throw esc::EDatabaseError(QStringLiteral("Não foi possível gravar o banco de dados %1: %2; nada foi criado.")
                                          .arg(path, writeFailureReason(err)));
        throw;
    }
}

// The refusals come before the first file is made. From then on an exception goes through
// cleanup() here, since the destructor does not run for an object whose constructor throws.
Builder::Builder(const QString& path, const QString& rolePassword) : path_(path)
{
    if (creationInterrupted())
        throw CreationInterrupted();
    if (rolePassword.isEmpty())
        throw esc::Exception(QStringLiteral("A senha do papel VARDO_USER não foi informada."));
    // The session sends it as a quoted identifier: a password it could never send is refused now.
    if (!esc::rolePasswordSendable(rolePassword))
        throw esc::Exception(esc::rolePasswordNotSendable() + QStringLiteral(" Nada foi criado."));
    for (const QString& file : databaseFiles(path))
        if (QFileInfo::exists(file))
            throw esc::Exception(QStringLiteral("O arquivo %1 já existe; nada foi sobrescrito.").arg(file));
    try {
        // The files hold password hashes: readable by their owner alone. They are made here, empty,
        // so that SQLite (which keeps an existing file's mode, and gives its journals the same)
        // never creates them with the default mode; O_EXCL: none is taken over from someone else.
        for (const QString& file : databaseFiles(path)) {
            const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                // Saved at once, as building the message could change errno.
                const int err = errno;
                throw esc::EDatabaseError(err == EEXIST ? QStringLiteral("O arquivo %1 já existe; nada foi sobrescrito.").arg(file)
                                                        : QStringLiteral("Não foi possível criar %1: %2").arg(file, writeFailureReason(err)));
            }
            // Listed as soon as it exists, so a failure on a later file removes this one too.
            created_ << file;
            ::close(fd);
        }
        db_ = openFile(path, true);
        sqlite3_progress_handler(db_, 1000, stopWhenInterrupted, nullptr);
        attachSchemas(db_, path, false);
        QString pragmas;
        // Each database file has its own settings. They are set before BEGIN because SQLite does
        // not change the journal mode or synchronous inside a transaction. A journal in memory is
        // enough for ROLLBACK but does not outlive the process.
        for (const QString& s : QStringList{QStringLiteral("main")} + schemaNames())
            pragmas += QStringLiteral("PRAGMA %1.application_id = %2; PRAGMA %1.synchronous = OFF; "
                                      "PRAGMA %1.journal_mode = MEMORY;")
                           .arg(s)
                           .arg(kApplicationId);
        execScript(db_, pragmas);
        installSession(db_, true, QString());
        exec(QStringLiteral("BEGIN"));
        exec(QString::fromUtf8(kSchemaSql));
        insert("main.DUAL", {QStringLiteral("X")});
        insert("VARDO.RELOGIO", {1, 0});
        insert("VARDO.PAPEL", {QStringLiteral("VARDO_USER"), hashPassword(rolePassword)});
        insert("VARDO.USUARIO", {QString::fromLatin1(kDemoUser), hashPassword(QString::fromLatin1(kDemoPassword)), 1});
    } catch (...) {
        cleanup();
        throw;
    }
}

Builder::~Builder()
{
    cleanup();
}

// Serves both the constructor's catch and the destructor. Statements are finalized first so that
// the close succeeds, and the close comes before the files are removed.
void Builder::cleanup()
{
    for (auto& [table, st] : inserts_)
        sqlite3_finalize(st);
    inserts_.clear();
    if (db_) {
        // Taken out first, or a pending interrupt could stop the ROLLBACK as well.
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        if (!committed_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }
    if (!committed_) {
        // Only the files this build made: a file that was there (another build's) stays.
        for (const QString& file : created_)
            QFile::remove(file);
        committed_ = true; // nothing left to undo
    }
}

void Builder::exec(const QString& sql)
{
    checkedStep(db_, path_, [&] { execScript(db_, sql); });
}

void Builder::insert(const char* table, std::initializer_list<QVariant> values)
{
    if (creationInterrupted())
        throw CreationInterrupted();
    // One prepared statement per table and value count, such as VARDO_PEC.GTA/7, is reused for
    // later rows. st refers to the map entry itself, so preparing it fills the cache.
    sqlite3_stmt*& st = inserts_[std::string(table) + '/' + std::to_string(values.size())];
    if (!st) {
        QString sql = QStringLiteral("INSERT INTO %1 VALUES (").arg(QLatin1String(table));
        for (size_t i = 0; i < values.size(); ++i)
            sql += i ? QStringLiteral(", ?") : QStringLiteral("?");
        sql += QLatin1Char(')');
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw esc::EDatabaseError(QStringLiteral("%1 (%2)").arg(lastError(db_), sql));
    }
    // SQLite numbers parameters from 1. A reset keeps old bindings, so each position is bound
    // again for every row, nulls included.
    int i = 1;
    for (const QVariant& v : values) {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            sqlite3_bind_null(st, i);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            sqlite3_bind_int64(st, i, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(st, i, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes; b is gone by the time the statement
            // runs.
            sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            QString text;
            if (v.typeId() == QMetaType::QDate)
                text = storedDate(v.toDate());
            else if (v.typeId() == QMetaType::QDateTime)
                text = storedDateTime(v.toDateTime());
            else
                text = v.toString();
            if (v.isNull()) {
                sqlite3_bind_null(st, i);
            } else {
                const QByteArray u = text.toUtf8();
                sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            }
        }
        }
        ++i;
    }
    const int rc = sqlite3_step(st);
    // Reset before the check, so the cached statement can be used again even after a failure; the
    // error stays on the connection for lastError().
    sqlite3_reset(st);
    // Thrown inside checkedStep() so that a failed insert gets the same interrupt and disk-full
    // handling as exec().
    if (rc != SQLITE_DONE)
        checkedStep(db_, path_, [&] {
            throw esc::EDatabaseError(QStringLiteral("%1: %2").arg(QLatin1String(table), lastError(db_)));
        });
}

// If COMMIT fails, or an interrupt is seen just before it, committed_ stays false and the
// destructor still removes the files.
void Builder::commit()
{
    for (auto& [table, st] : inserts_)
        sqlite3_finalize(st);
    inserts_.clear();
    exec(QStringLiteral("COMMIT"));
    // The files stay; the build is done.
    committed_ = true;
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    // The journal mode can change only now that the transaction is over. The results are ignored
    // because the data is already committed.
    for (const QString& s : QStringList{QStringLiteral("main")} + schemaNames())
        sqlite3_exec(db_, QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(s).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
}

} // namespace plantdb::detail
