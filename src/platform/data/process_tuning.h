#pragma once
// Process-wide settings for a program that owns its process (the command-line tools), never for
// the library, which lives in a host's process and leaves the host's settings alone.
namespace esc::data {

// Turns SQLite's memory statistics off, so that allocations on two threads take no process-wide
// lock. Call it first thing in main(), before anything uses SQLite: later SQLite refuses it and
// nothing changes. Returns whether it took. Not thread-safe (sqlite3_config is not).
bool tuneProcessForSqlite();

} // namespace esc::data
