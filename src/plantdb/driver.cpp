// Plugs the plant database into the data layer as its embedded driver (driver id "SQLite") when
// the program starts: connections open the files read-only and become plant sessions.
#include "plantdb/plantdb.h"
#include "platform/data/connection.h"

#include <sqlite3.h>

namespace {

const bool registered = [] {
    // Without memory statistics SQLite's allocations take no process-wide lock, so that
    // connections on two threads do not wait for each other. It only takes before SQLite's first
    // use in the process; later (a host that uses SQLite itself) it is refused and changes nothing.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    esc::data::setEmbeddedDriver(
        {QStringLiteral("QSQLITE_OPEN_READONLY"), &plantdb::openSession, &plantdb::saveSession, &plantdb::resumeSession});
    return true;
}();

} // namespace

// Named by the link options of escala_plantdb so that this object is always linked in.
extern "C" bool escala_plantdb_driver_anchor()
{
    return registered;
}
