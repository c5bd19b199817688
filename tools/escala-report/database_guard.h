#pragma once
// The files a report run must never write over: the plant database the connection will really
// open (the name as the connection cleans it, as SQLite reads it), its schema files, SQLite's
// journals beside each of them, and the run's own input files. Outputs are compared with them as
// files (device and inode), not as spellings.
#include "platform/common/file_identity.h"

#include <QRegularExpression>
#include <QString>
#include <vector>

namespace esc::tools {

// The database name the connection opens for the SERVER NAME of a connection block (the same
// trimming the connection applies to its parameters).
QString databaseNameOfBlock(const QByteArray& block);

// The file SQLite opens for `name`: a "file:" URI (SQLite here reads names as URIs) gives its
// path, decoded; any other name is the file itself.
QString sqliteFileName(const QString& name);

class ProtectedFiles {
public:
    // The plant database whose main file the connection opens as `name` (after trimming).
    void addDatabase(const QString& name);
    // One more file that must not be written (an input), described for the message.
    void addFile(const QString& path, const QString& what);

    // What `output` would write over ("" when nothing protected), for a message.
    QString hit(const QString& output) const;
    // What a file named by `names` inside `folder` would write over ("" when nothing); `name`
    // gets that file's name.
    QString hitInFolder(const QString& folder, const QRegularExpression& names, QString* name) const;

private:
    struct Entry {
        FileIdentity id;
        QString path;   // the name it is protected under
        QString what;   // "o banco de dados da planta X", "o arquivo de conexão"
        bool prefix = false; // an entry name prefix (SQLite's super-journals "DB-mjXXXXXXXX")
    };
    void add(const QString& path, const QString& what, bool prefix = false);
    std::vector<Entry> entries_;
};

} // namespace esc::tools
