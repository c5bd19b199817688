#include "process_tuning.h"

#include <sqlite3.h>

namespace esc::tools {

void tuneProcess()
{
    // Without memory statistics SQLite's allocations take no process-wide lock, so statements on
    // two threads do not wait for each other. Only possible before SQLite's first use in the
    // process (the library's own copy of this rule is esc::data::tuneProcessForSqlite, which
    // this program cannot link: escala-host is plain C++).
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

} // namespace esc::tools
