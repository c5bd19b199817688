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

    static QString configFilePath();
    static Settings load();
};

} // namespace esc
