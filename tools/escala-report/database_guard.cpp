#include "database_guard.h"

#include "library/ConnectionBlock.h"
#include "plantdb/create.h"
#include "platform/data/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace esc::tools {

QString databaseNameOfBlock(const QByteArray& block)
{
    // The connection itself takes the block over, so its rules (line ends, names, trimming) are
    // the ones applied here.
    esc::data::Connection probe(QStringLiteral("guarda"));
    escala::applyConnectionBlock(probe, escala::ConnectionBlock::fromHost(block.constData()));
    return probe.param(QStringLiteral("Database"));
}

QString sqliteFileName(const QString& name)
{
    if (!name.startsWith(QLatin1String("file:")))
        return name;
    QString rest = name.mid(5);
    // "file://authority/path": only an empty authority or "localhost" opens; the path follows.
    if (rest.startsWith(QLatin1String("//"))) {
        const qsizetype slash = rest.indexOf(QLatin1Char('/'), 2);
        rest = slash < 0 ? QString() : rest.mid(slash);
    }
    const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        rest.truncate(end);
    return QString::fromUtf8(QByteArray::fromPercentEncoding(rest.toUtf8()));
}

void ProtectedFiles::add(const QString& path, const QString& what, bool prefix)
{
    Entry e;
    e.path = path;
    e.what = what;
    e.prefix = prefix;
    if (prefix) {
        // The folder and the name's beginning: nothing there exists to be stat'ed by name.
        const QFileInfo info(path);
        e.id = fileIdentity(info.absolutePath());
        e.id.exists = false;
        e.id.name = info.fileName();
    } else {
        e.id = fileIdentity(path);
    }
    if (e.id.valid)
        entries_.push_back(std::move(e));
}

void ProtectedFiles::addDatabase(const QString& name)
{
    if (name.isEmpty())
        return;
    const QString what = QStringLiteral("é um arquivo do banco de dados da planta %1").arg(name);
    // Every file of the database as the session attaches it ("<name>.vardo", ...), each as SQLite
    // reads the name; the journals are named from the file's full path with its links resolved,
    // and from the name as given, to be safe either way.
    for (const QString& spelled : plantdb::databaseFiles(name)) {
        const QString file = sqliteFileName(spelled);
        if (file.isEmpty())
            continue;
        add(file, what);
        for (const QString& base : {file, resolvedPath(file)}) {
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                add(base + QLatin1String(suffix), what);
            add(base + QStringLiteral("-mj"), what, true);
        }
    }
}

void ProtectedFiles::addFile(const QString& path, const QString& what)
{
    add(path, what);
}

QString ProtectedFiles::hit(const QString& output) const
{
    const FileIdentity out = fileIdentity(output);
    if (!out.valid)
        return {};
    for (const Entry& e : entries_) {
        const bool same = e.prefix ? !out.exists && out.dev == e.id.dev && out.ino == e.id.ino &&
                                         out.name.startsWith(e.id.name)
                                   : out == e.id;
        if (same)
            return e.what;
    }
    return {};
}

QString ProtectedFiles::hitInFolder(const QString& folder, const QRegularExpression& names, QString* name) const
{
    const FileIdentity dir = fileIdentity(folder);
    if (!dir.valid || !dir.exists)
        return {}; // a folder still to be made holds nothing
    // A protected name inside the folder that the pattern covers.
    for (const Entry& e : entries_) {
        if (e.prefix)
            continue;
        const QFileInfo info(e.path);
        const FileIdentity parent = fileIdentity(info.absolutePath());
        if (names.match(info.fileName()).hasMatch() && parent.exists && parent.dev == dir.dev &&
            parent.ino == dir.ino) {
            *name = info.fileName();
            return e.what;
        }
    }
    // A file already in the folder under such a name that is a protected file (a link to it).
    const QStringList present = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& entry : present)
        if (names.match(entry).hasMatch())
            if (const QString what = hit(QDir(folder).filePath(entry)); !what.isEmpty()) {
                *name = entry;
                return what;
            }
    return {};
}

} // namespace esc::tools
