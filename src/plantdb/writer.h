#pragma once
// Building a new plant database file set.
#include "plantdb/internal.h"

#include <QVariant>
#include <initializer_list>
#include <map>
#include <string>

namespace plantdb::detail {

// Opens a plant database as its owner: no privilege checks, the Oracle built-ins and the owner
// functions registered. Throws esc::EDatabaseError when a file is missing or foreign.
class OwnerConnection {
public:
    explicit OwnerConnection(const QString& path);
    ~OwnerConnection();
    OwnerConnection(const OwnerConnection&) = delete;
    OwnerConnection& operator=(const OwnerConnection&) = delete;
    sqlite3* db() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// A new plant database: creates the files, the schema and the database's own tables (role,
// clock, the demo user) inside one transaction. Unless commit() is reached, the destructor rolls
// back and removes the files it created, so a failed build leaves nothing behind. After
// interruptCreation() every step fails with CreationInterrupted (a long statement is stopped by
// SQLite's progress handler).
class Builder {
public:
    Builder(const QString& path, const QString& rolePassword);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    sqlite3* db() const { return db_; }
    // INSERT INTO table VALUES (...), all columns in table order. QDate binds as 'YYYY-MM-DD',
    // QDateTime as 'YYYY-MM-DD HH:MM:SS' ('YYYY-MM-DD' at midnight), QByteArray as a blob.
    void insert(const char* table, std::initializer_list<QVariant> values);
    void exec(const QString& sql);
    void commit();

private:
    void cleanup();

    QString path_;
    QStringList created_; // the files this build made
    sqlite3* db_ = nullptr;
    bool committed_ = false;
    std::map<std::string, sqlite3_stmt*> inserts_;
};

// A stored date as the database keeps it.
QString storedDate(const QDate& d);
QString storedDateTime(const QDateTime& dt);

} // namespace plantdb::detail
