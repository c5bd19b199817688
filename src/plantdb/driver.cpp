// Plugs the plant database into the data layer as its embedded driver (driver id "SQLite") when
// the program starts: connections open the files read-only and become plant sessions. Nothing
// process-wide is changed here: a host that loads the library keeps SQLite as it configured it.
#include "plantdb/internal.h"
#include "plantdb/plantdb.h"
#include "platform/data/connection.h"

namespace {

const bool registered = [] {
    esc::data::setEmbeddedDriver({QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(plantdb::detail::kBusyTimeoutMs),
                                  &plantdb::openSession, &plantdb::saveSession, &plantdb::resumeSession,
                                  &plantdb::prepareFiles, &plantdb::beginRead, &plantdb::endRead});
    return true;
}();

} // namespace

// Named by the link options of escala_plantdb so that this object is always linked in.
extern "C" bool escala_plantdb_driver_anchor()
{
    return registered;
}
