// The plant functions as a loadable SQLite extension, for looking into a plant database by hand:
//   sqlite3 plant.db
//   .load ./libescala_plantdb_ext
//   SELECT escala_login('ESCALA', 'escala');  -- optional: USER and PERMISSAO_EMPRESA answer for it
// The connection is the database owner's: no privilege checks, the role counts as enabled. When
// the main file is a plant database, its schema files are attached under the schema names.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "plantdb/internal.h"
#include "platform/common/errors.h"

using namespace plantdb::detail;

static bool isPlantDatabase(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    int id = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA main.application_id", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        id = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return id == kApplicationId;
}

extern "C" __attribute__((visibility("default"))) int
sqlite3_escalaplantdbext_init(sqlite3* db, char** error, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    try {
        const char* main = sqlite3_db_filename(db, "main");
        if (main && *main && sqlite3_db_filename(db, "VARDO") == nullptr && isPlantDatabase(db))
            attachSchemas(db, QString::fromUtf8(main), true);
        installSession(db, true, QString());
    } catch (const esc::Exception& e) {
        if (error)
            *error = sqlite3_mprintf("%s", e.what());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

// The generic entry point, for loaders given the file under another name.
extern "C" __attribute__((visibility("default"))) int
sqlite3_extension_init(sqlite3* db, char** error, const sqlite3_api_routines* api)
{
    return sqlite3_escalaplantdbext_init(db, error, api);
}
