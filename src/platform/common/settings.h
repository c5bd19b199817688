#pragma once
// Library settings: configuration files with environment overrides.
//
// Files, later ones overriding earlier ones: the system-wide escala/escala.conf of each folder of
// $XDG_CONFIG_DIRS (default /etc/xdg; the first folder listed wins), then the user's
// $XDG_CONFIG_HOME/escala/escala.conf (else ~/.config/escala/escala.conf). $ESCALA_CONFIG names
// the one file read instead of all of them.
// Format: INI, keys in the [escala] group (or no group):
//   driver        = Ora | SQLite        (env ESCALA_DRIVER)
//   role_password = ...                 (env ESCALA_ROLE_PASSWORD)
//   archive_path  = FILE                (env ESCALA_ARCHIVE_PATH; the emission archive)
//   archive_days  = N                   (env ESCALA_ARCHIVE_DAYS; 0 keeps every emission)
// An environment variable that is set overrides the files (ESCALA_ROLE_PASSWORD even when empty).
#include <QString>
#include <QStringList>
#include <optional>

namespace esc {

struct Settings {
    QString driver;                      // driver id; "Ora" unless configured
    std::optional<QString> rolePassword; // no built-in default
    // Why the configuration file could not be read ("" when it was read or does not exist): a
    // file that exists but cannot be read is told as such, not as a setting that is missing.
    QString fileProblem;
    QString archivePath;                 // "" = the archive's default place
    int archiveDays = 0;                 // 0 = keep every emission

    // The user's file (or $ESCALA_CONFIG).
    static QString configFilePath();
    // Every file read, lowest priority first.
    static QStringList configFilePaths();
    static Settings load();
};

// Whether the database can receive `password` as the role's password: it travels as a quoted
// identifier, which holds no double quote and no control character. The text says why not.
bool rolePasswordSendable(const QString& password);
QString rolePasswordNotSendable();

} // namespace esc
