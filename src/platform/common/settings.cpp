/*
 * Builds a Settings value in layers: load() starts from the "Ora" driver, has readFile() apply
 * each path of configFilePaths() in turn, then applies the environment. A layer assigns only the
 * fields it has a value for, so the order of these steps alone decides which source wins. A file
 * problem does not stop loading; its text is returned in fileProblem beside whatever settings were
 * found.
 */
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

// The grouped key is tried first, so it wins when a file has both. nullopt means neither exists,
// which differs from a key with an empty value.
static std::optional<QString> fileValue(QSettings& ini, const QString& key)
{
    for (const QString& k : {QStringLiteral("escala/") + key, key}) {
        if (ini.contains(k))
            return ini.value(k).toString();
    }
    return std::nullopt;
}

QStringList Settings::configFilePaths()
{
    if (!qEnvironmentVariableIsEmpty("ESCALA_CONFIG"))
        return {configFilePath()};
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.trimmed().isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    QStringList files;
    for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d))
            files.prepend(QDir::cleanPath(d) + QStringLiteral("/escala/escala.conf"));
    files << configFilePath();
    files.removeDuplicates();
    return files;
}

// Reads one file into `s`; a file that exists and cannot be read is told in fileProblem.
static void readFile(const QString& path, Settings& s)
{
    if (!QFileInfo::exists(path))
        return;
    // The QSettings status is compared only with FormatError below, so this trial open is what
    // detects an unreadable file and supplies the reason.
    QFile probe(path);
    QString problem;
    if (QFileInfo(path).isDir())
        problem = QStringLiteral("O arquivo de configuração %1 é uma pasta.").arg(path);
    else if (!probe.open(QIODevice::ReadOnly))
        problem = QStringLiteral("Não foi possível ler o arquivo de configuração %1: %2.").arg(path, probe.errorString());
    if (problem.isEmpty()) {
        QSettings ini(path, QSettings::IniFormat);
        if (ini.status() == QSettings::FormatError)
            problem = QStringLiteral("O arquivo de configuração %1 não está no formato esperado (INI).").arg(path);
        if (auto v = fileValue(ini, QStringLiteral("driver")); v && !v->trimmed().isEmpty())
            s.driver = v->trimmed();
        // Taken untrimmed and even when empty, since blanks may belong to a password; a blank
        // driver or archive_path leaves the earlier value alone.
        if (auto v = fileValue(ini, QStringLiteral("role_password")))
            s.rolePassword = *v;
        if (auto v = fileValue(ini, QStringLiteral("archive_path")); v && !v->trimmed().isEmpty())
            s.archivePath = v->trimmed();
        // toInt() gives 0 for text that is not a number, and qMax turns -5 into 0.
        if (auto v = fileValue(ini, QStringLiteral("archive_days")))
            s.archiveDays = qMax(0, v->trimmed().toInt());
    }
    // The first problem is kept, so with several bad files the one read earliest is reported.
    if (!problem.isEmpty() && s.fileProblem.isEmpty())
        s.fileProblem = problem;
}

Settings Settings::load()
{
    Settings s;
    s.driver = QStringLiteral("Ora");
    for (const QString& path : configFilePaths())
        readFile(path, s);
    if (qEnvironmentVariableIsSet("ESCALA_DRIVER") && !qEnvironmentVariableIsEmpty("ESCALA_DRIVER"))
        s.driver = qEnvironmentVariable("ESCALA_DRIVER").trimmed();
    if (qEnvironmentVariableIsSet("ESCALA_ROLE_PASSWORD"))
        s.rolePassword = qEnvironmentVariable("ESCALA_ROLE_PASSWORD");
    if (!qEnvironmentVariableIsEmpty("ESCALA_ARCHIVE_PATH"))
        s.archivePath = qEnvironmentVariable("ESCALA_ARCHIVE_PATH").trimmed();
    if (!qEnvironmentVariableIsEmpty("ESCALA_ARCHIVE_DAYS"))
        s.archiveDays = qMax(0, qEnvironmentVariable("ESCALA_ARCHIVE_DAYS").trimmed().toInt());
    return s;
}

bool rolePasswordSendable(const QString& password)
{
    // Refuses U+0000 to U+001F and U+007F; a space (U+0020) passes, as does an empty password.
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
