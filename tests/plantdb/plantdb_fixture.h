#pragma once
// Helpers for the plant database tests: connections with a session, one-value queries.
#include "plantdb/create.h"
#include "plantdb/plantdb.h"
#include "platform/common/errors.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <optional>
#include <stdexcept>
#include <string>

namespace plantdb_test {

inline constexpr const char* kRolePassword = "R0le-Segredo!";

// A raw connection on a plant database file, closed on destruction (the close must succeed).
class Conn {
public:
    explicit Conn(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("open failed");
    }
    ~Conn()
    {
        if (db_) {
            EXPECT_EQ(sqlite3_close(db_), SQLITE_OK) << "statements left open on the connection";
        }
    }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    sqlite3* db() const { return db_; }

    // Result of a one-value query: the value as text, nullopt for NULL. Errors throw.
    std::optional<std::string> value(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) {
            const std::string error = rc == SQLITE_DONE ? "no row" : sqlite3_errmsg(db_);
            sqlite3_finalize(st);
            throw std::runtime_error(error);
        }
        std::optional<std::string> out;
        if (sqlite3_column_type(st, 0) != SQLITE_NULL)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }
    // Runs statements that return no rows. Errors throw.
    void exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "error";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }
    std::string text(const std::string& sql) { return value(sql).value_or("<NULL>"); }
    long long number(const std::string& sql) { return std::stoll(value(sql).value_or("0")); }
    // The error text of a statement that must fail ("" when it succeeded).
    std::string error(const std::string& sql)
    {
        try {
            value(sql);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

private:
    sqlite3* db_ = nullptr;
};

// A connection logged in as `user`, optionally with the role enabled.
inline std::unique_ptr<Conn> session(const QString& path, const QString& user = QString::fromLatin1(plantdb::kDemoUser),
                                     const QString& password = QString::fromLatin1(plantdb::kDemoPassword),
                                     bool role = true)
{
    auto c = std::make_unique<Conn>(path);
    plantdb::openSession(c->db(), path, user, password);
    if (role)
        c->value(std::string("SELECT escala_set_role('VARDO_USER', '") + kRolePassword + "')");
    return c;
}

} // namespace plantdb_test
