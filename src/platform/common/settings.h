#pragma once
// Library settings: a configuration file with environment overrides.
//
// File: $ESCALA_CONFIG, else $XDG_CONFIG_HOME/escala/escala.conf, else ~/.config/escala/escala.conf.
// Format: INI, keys in the [escala] group (or no group):
//   driver        = Ora | SQLite        (env ESCALA_DRIVER)
//   role_password = ...                 (env ESCALA_ROLE_PASSWORD)
// An environment variable that is set (even empty) overrides the file.
#include <QString>
#include <optional>

namespace esc {

struct Settings {
    QString driver;                      // driver id; "Ora" unless configured
    std::optional<QString> rolePassword; // no built-in default
    // Why the configuration file could not be read ("" when it was read or does not exist): a
    // file that exists but cannot be read is told as such, not as a setting that is missing.
    QString fileProblem;

    static QString configFilePath();
    static Settings load();
};

// Whether the database can receive `password` as the role's password: it travels as a quoted
// identifier, which holds no double quote and no control character. The text says why not.
bool rolePasswordSendable(const QString& password);
QString rolePasswordNotSendable();

} // namespace esc
