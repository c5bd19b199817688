/*
 * Turns a path into a comparable device and inode pair, or into a spelling with its symbolic links
 * resolved; where the file itself cannot be found, both fall back to its folder and keep the last
 * name beside it.
 */
#include "platform/common/file_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace esc {

namespace {

QByteArray enc(const QString& path)
{
    return QFile::encodeName(path);
}

// The path a dangling symbolic link (or a chain of them) ends at; `path` itself when it is none.
QString danglingTarget(QString path)
{
    // The limit ends a loop of links that point at each other.
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            return path;
        path = info.symLinkTarget(); // absolute, even when the link's text is relative
    }
    return path;
}

} // namespace

FileIdentity fileIdentity(const QString& path)
{
    FileIdentity id;
    if (path.isEmpty())
        return id;
    struct stat st {};
    if (::stat(enc(path).constData(), &st) == 0) {
        id.valid = id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    const QString target = danglingTarget(path);
    const QFileInfo info(target);
    QString name = info.fileName();
    // A path ending in a slash has no last name, and "." or ".." cannot name a new file.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return id;
    if (::stat(enc(info.absolutePath()).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return id;
    id.valid = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.name = std::move(name);
    return id;
}

QString resolvedPath(const QString& path)
{
    const QFileInfo info(path);
    const QString whole = info.canonicalFilePath();
    if (!whole.isEmpty())
        return whole;
    // canonicalFilePath() is empty for a missing file, so the folder is resolved alone and the
    // name put back.
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? info.absoluteFilePath() : QDir(dir).filePath(info.fileName());
}

} // namespace esc
