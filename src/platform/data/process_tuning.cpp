/*
 * Makes a single sqlite3_config call and reports SQLITE_OK as true.
 */
#include "platform/data/process_tuning.h"

#include <sqlite3.h>

namespace esc::data {

bool tuneProcessForSqlite()
{
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}

} // namespace esc::data
