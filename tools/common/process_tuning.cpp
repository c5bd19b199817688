#include "process_tuning.h"

#include <sqlite3.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace esc::tools {

void tuneProcess()
{
#ifdef __GLIBC__
    // Qt's PDF writer reads each finished page's content back through 16 MB buffers, twice per
    // page. Under glibc's default thresholds those blocks are mapped, or taken from the top of the
    // heap and handed back at every page (a trim, then page faults on the next), which costs a
    // third of the writing time of a long report. With these thresholds they come from the heap
    // and stay there (what glibc would choose by itself after freeing one 24 MB mapped block).
    mallopt(M_MMAP_THRESHOLD, 24 << 20);
    mallopt(M_TRIM_THRESHOLD, 48 << 20);
#endif
    // Without memory statistics SQLite's allocations take no process-wide lock, so the report's
    // two statements on two threads do not wait for each other. Only possible before SQLite's
    // first use in the process.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

} // namespace esc::tools
