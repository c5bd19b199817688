#pragma once
// SQLite entry points for the code shared by the library and the loadable extension: direct calls
// in the library, calls through the loader's routines table in the extension.
#ifdef ESCALA_PLANTDB_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif
