#include "platform/common/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace esc {

QString Settings::configFilePath()
{
    const QByteArray env = qgetenv("ESCALA_CONFIG");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/escala/escala.conf");
}

static std::optional<QString> fileValue(QSettings& ini, const QString& key)
{
    for (const QString& k : {QStringLiteral("escala/") + key, key}) {
        if (ini.contains(k))
            return ini.value(k).toString();
    }
    return std::nullopt;
}

Settings Settings::load()
{
    Settings s;
    s.driver = QStringLiteral("Ora");
    const QString path = configFilePath();
    if (QFileInfo::exists(path)) {
        QSettings ini(path, QSettings::IniFormat);
        if (auto v = fileValue(ini, QStringLiteral("driver")); v && !v->trimmed().isEmpty())
            s.driver = v->trimmed();
        if (auto v = fileValue(ini, QStringLiteral("role_password")))
            s.rolePassword = *v;
    }
    if (qEnvironmentVariableIsSet("ESCALA_DRIVER") && !qEnvironmentVariableIsEmpty("ESCALA_DRIVER"))
        s.driver = qEnvironmentVariable("ESCALA_DRIVER").trimmed();
    if (qEnvironmentVariableIsSet("ESCALA_ROLE_PASSWORD"))
        s.rolePassword = qEnvironmentVariable("ESCALA_ROLE_PASSWORD");
    return s;
}

} // namespace esc
