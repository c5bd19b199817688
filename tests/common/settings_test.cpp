// Where the settings come from: system-wide files, the user's file, the environment.
#include "platform/common/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class Env {
public:
    // keep has to run first, while the old value is still in the environment.
    void set(const char* name, const QString& value) { keep(name); qputenv(name, value.toLocal8Bit()); }
    void unset(const char* name) { keep(name); qunsetenv(name); }
    ~Env()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    void keep(const char* name)
    {
        // The optional tells a variable that was not set from one set to nothing; qgetenv alone
        // gives an empty array for both. The difference counts here, as an empty
        // ESCALA_ROLE_PASSWORD is a value of its own.
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    }
    // The names are kept as bare pointers and must outlive the object; the tests pass string
    // literals.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// Makes the folders as needed. The file is flushed and closed when f goes at the end, so a load
// that follows sees the whole text.
void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(text), text.size());
}

class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Cleared first, since this variable would put a single file in place of the whole search.
        env.unset("ESCALA_CONFIG");
        for (const char* v : {"ESCALA_DRIVER", "ESCALA_ROLE_PASSWORD", "ESCALA_ARCHIVE_PATH", "ESCALA_ARCHIVE_DAYS"})
            env.unset(v);
        // The XDG list runs from the most to the least preferred folder, so site wins over vendor.
        env.set("XDG_CONFIG_DIRS", dir.filePath("site") + QStringLiteral(":") + dir.filePath("vendor"));
        env.set("XDG_CONFIG_HOME", dir.filePath("home"));
    }
    QTemporaryDir dir;
    // Declared after dir and so destroyed before it: the variables no longer point into the folder
    // when it is deleted.
    Env env;
};

TEST_F(SettingsFiles, UserFileOverridesSystemFilesAndTheFirstSystemFolderWins)
{
    write(dir.filePath("vendor/escala/escala.conf"), "[escala]\ndriver=Ora\nrole_password=vendor\narchive_days=30\n");
    write(dir.filePath("site/escala/escala.conf"), "[escala]\ndriver=SQLite\narchive_path=/srv/emissoes.db\n");
    write(dir.filePath("home/escala/escala.conf"), "archive_days=7\n");
    // The files merge key by key. driver is Ora in vendor but SQLite in site, so SQLite;
    // role_password is in vendor alone and survives; archive_days is 30 in vendor and 7 in the
    // user's file, so 7. The user's file also shows that the [escala] heading may be left out.
    const esc::Settings s = esc::Settings::load();
    EXPECT_EQ(s.driver, "SQLite");
    EXPECT_EQ(s.rolePassword.value_or("?"), "vendor");
    EXPECT_EQ(s.archivePath, "/srv/emissoes.db");
    EXPECT_EQ(s.archiveDays, 7);
    EXPECT_TRUE(s.fileProblem.isEmpty());
    // The paths run from the weakest file to the strongest, the reverse of XDG_CONFIG_DIRS.
    EXPECT_EQ(esc::Settings::configFilePaths(),
              QStringList({dir.filePath("vendor/escala/escala.conf"), dir.filePath("site/escala/escala.conf"),
                           dir.filePath("home/escala/escala.conf")}));
}

TEST_F(SettingsFiles, EnvironmentOverridesFilesAndEscalaConfigReadsOneFileAlone)
{
    write(dir.filePath("site/escala/escala.conf"), "[escala]\nrole_password=site\narchive_days=30\n");
    env.set("ESCALA_ARCHIVE_DAYS", "3");
    // A variable set to nothing still counts as set: it replaces the password from the file with
    // an empty one. The "?" below would show if the value were absent instead.
    env.set("ESCALA_ROLE_PASSWORD", "");
    esc::Settings s = esc::Settings::load();
    EXPECT_EQ(s.archiveDays, 3);
    EXPECT_EQ(s.rolePassword.value_or("?"), "");

    write(dir.filePath("only.conf"), "driver=SQLite\n");
    env.set("ESCALA_CONFIG", dir.filePath("only.conf"));
    env.unset("ESCALA_ROLE_PASSWORD");
    s = esc::Settings::load();
    EXPECT_EQ(s.driver, "SQLite");
    EXPECT_FALSE(s.rolePassword); // the system file is not read
    EXPECT_EQ(s.archiveDays, 3);
}

TEST_F(SettingsFiles, AnUnreadableSystemFileIsTold)
{
    // Opening a folder as a file fails even for root, which taking away read permission would not
    // ensure.
    QDir().mkpath(dir.filePath("site/escala/escala.conf")); // a folder where the file should be
    const esc::Settings s = esc::Settings::load();
    EXPECT_TRUE(s.fileProblem.contains(dir.filePath("site/escala/escala.conf"))) << s.fileProblem.toStdString();
}

} // namespace
