#pragma once
// Which file a path names, compared by what the system knows it as rather than by its spelling:
// an existing file by its device and inode (so "./x", "a/../x", a symbolic link and a hard link to
// it are the same file), a file not there yet by the device and inode of the folder it would be
// made in and its name there.
#include <QString>

#include <sys/types.h>

namespace esc {

struct FileIdentity {
    bool valid = false;    // false: the path cannot name a file (its folder is missing)
    bool exists = false;   // an existing file; otherwise the entry `name` in the folder (dev, ino)
    dev_t dev = 0;
    ino_t ino = 0;
    QString name;

    bool operator==(const FileIdentity& o) const
    {
        return valid && o.valid && exists == o.exists && dev == o.dev && ino == o.ino && (exists || name == o.name);
    }
};

// The file `path` names. A symbolic link is followed, as opening the path for writing would (a
// dangling link names the file it would create).
FileIdentity fileIdentity(const QString& path);

// `path` with its symbolic links resolved as far as they exist (a missing last part is kept as
// named): the name SQLite and the system see for the file.
QString resolvedPath(const QString& path);

} // namespace esc
