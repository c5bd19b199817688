#pragma once
// Fixture of the search dialog tests: a small embedded plant database and a connection whose
// session compares as the plant's Oracle database does (Unicode Upper/Lower, case-sensitive LIKE).
#include "platform/app/application.h"
#include "platform/app/guard.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "plantdb/create.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace searchtest {

inline void unicodeCase(sqlite3_context* ctx, int, sqlite3_value** argv, bool upper)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// Makes a connected embedded session compare as the plant's Oracle database does in searches.
inline void likeOracle(esc::data::Connection& c)
{
    const QVariant h = c.database().driver()->handle();
    ASSERT_TRUE(h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0);
    sqlite3* db = *static_cast<sqlite3* const*>(h.constData());
    sqlite3_create_function(db, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            [](sqlite3_context* x, int n, sqlite3_value** v) { unicodeCase(x, n, v, true); },
                            nullptr, nullptr);
    sqlite3_create_function(db, "lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            [](sqlite3_context* x, int n, sqlite3_value** v) { unicodeCase(x, n, v, false); },
                            nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
}

// A connection to the fixture database as its demo user.
inline std::unique_ptr<esc::data::Connection> connectTo(const QString& path)
{
    auto c = std::make_unique<esc::data::Connection>(QStringLiteral("SearchTest"));
    c->setParam(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
    c->setParam(QStringLiteral("Database"), path);
    c->setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
    c->setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
    c->open();
    return c;
}

// main.PESSOA (open to the demo user without the role): ID, NOME, CIDADE, VALOR, ATIVO.
inline const char* const kScript[] = {
    "CREATE TABLE main.PESSOA (ID INTEGER, NOME VARCHAR(40), CIDADE VARCHAR(40), VALOR INTEGER, ATIVO INTEGER)",
    "INSERT INTO main.PESSOA VALUES (1, 'Ana Souza', 'Recife', 10, 1)",
    "INSERT INTO main.PESSOA VALUES (2, 'ANTONIO', 'Natal', 20, 0)",
    "INSERT INTO main.PESSOA VALUES (3, 'Bruno Ana', 'Recife', 30, 1)",
    "INSERT INTO main.PESSOA VALUES (4, 'ação Lima', 'Olinda', 40, 0)",
    "INSERT INTO main.PESSOA VALUES (5, NULL, 'Natal', 50, 1)",
};

class SearchDb : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        esc::app::ensureApplication();
        dir_ = new QTemporaryDir;
        path_ = dir_->filePath(QStringLiteral("pesquisa.db"));
        plantdb::createEmpty(path_, QStringLiteral("papel-teste"));
        QString script;
        for (const char* s : kScript)
            script += QString::fromUtf8(s) + QStringLiteral(";\n");
        plantdb::runScript(path_, script);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override
    {
        conn_ = connectTo(path_);
        likeOracle(*conn_);
        errors_ = std::make_shared<QStringList>();
        auto log = errors_;
        previous_ = esc::app::setExceptionHandler([log](const QString& t) { log->append(t); });
    }
    void TearDown() override { esc::app::setExceptionHandler(std::move(previous_)); }

    // Rows of PESSOA as a fresh connection sees them.
    int countRows()
    {
        auto c = connectTo(path_);
        esc::data::Query q(c.get());
        q.setSqlText(QStringLiteral("SELECT COUNT(*) FROM PESSOA"));
        return q.openAll().rows.at(0).at(0).toInt();
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString path_;
    std::unique_ptr<esc::data::Connection> conn_;
    std::shared_ptr<QStringList> errors_; // texts that reached the application's error handler
    esc::app::ExceptionHandler previous_;
};

} // namespace searchtest
