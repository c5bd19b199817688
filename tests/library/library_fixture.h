/*
 * Gives each LibraryTest its own database file in a temporary directory and starts the library in
 * the test process. SetUp sets the driver and role password in the environment before LibInit,
 * while block() builds the connection text that carries the database path, user and company.
 */
#pragma once
// A fresh embedded plant database with two users, and the library initialised in-process on it.
#include "library/Library.h"
#include "plantdb/create.h"
#include "session/U_Global_Library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace escala::testing {

// Goes to both createEmpty and ESCALA_ROLE_PASSWORD, so the database and the library get the same
// value.
inline constexpr const char* kRolePassword = "r0le-Secret=42";

inline QString makePlantDatabase(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("plant.db"));
    plantdb::createEmpty(path, QString::fromLatin1(kRolePassword));
    plantdb::runScript(path, QStringLiteral(
        "INSERT INTO VARDO.USUARIO (NOME_USUARIO, SENHA_HASH) VALUES ('ANA', escala_hash_senha('ana-pw'));\n"
        "INSERT INTO VARDO.USUARIO (NOME_USUARIO, SENHA_HASH) VALUES ('BETO', escala_hash_senha('beto-pw'));\n"));
    return path;
}

inline QByteArray block(const QString& db, const char* user, const char* password, const char* company)
{
    QByteArray b = "SERVER NAME=" + db.toLocal8Bit() + "\r\nUSER NAME=" + user + "\r\nPASSWORD=" + password + "\r\n";
    // A null company leaves the line out; an empty string still writes the key, with no value.
    if (company)
        b += QByteArray("DEFAULT COMPANY=") + company + "\r\n";
    return b;
}

// LibInit on set-up, LibExit on tear-down; settings point at the embedded database.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ESCALA_DRIVER", "SQLite");
        qputenv("ESCALA_ROLE_PASSWORD", kRolePassword);
        ASSERT_TRUE(dir_.isValid());
        db_ = makePlantDatabase(dir_);
        escala::LibInit();
        ASSERT_TRUE(escala::initialised()) << escala::initError().toStdString();
    }
    void TearDown() override { escala::LibExit(); }

    // Deleted with its contents when the fixture is destroyed, which is after TearDown has called
    // LibExit.
    QTemporaryDir dir_;
    QString db_;
};

} // namespace escala::testing
