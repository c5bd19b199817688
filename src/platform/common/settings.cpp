#include "platform/common/settings.h"

#include <QDir>
#include <QFile>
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
        QFile probe(path);
        if (QFileInfo(path).isDir())
            s.fileProblem = QStringLiteral("O arquivo de configuração %1 é uma pasta.").arg(path);
        else if (!probe.open(QIODevice::ReadOnly))
            s.fileProblem = QStringLiteral("Não foi possível ler o arquivo de configuração %1: %2.").arg(path, probe.errorString());
    }
    if (QFileInfo::exists(path) && s.fileProblem.isEmpty()) {
        QSettings ini(path, QSettings::IniFormat);
        if (ini.status() == QSettings::FormatError)
            s.fileProblem = QStringLiteral("O arquivo de configuração %1 não está no formato esperado (INI).").arg(path);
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

bool rolePasswordSendable(const QString& password)
{
    for (const QChar c : password)
        if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QString rolePasswordNotSendable()
{
    return QStringLiteral("A senha do papel VARDO_USER não pode ter aspas duplas (\") nem caracteres de controle: "
                          "o banco de dados não consegue recebê-la.");
}

} // namespace esc
