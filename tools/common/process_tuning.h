#pragma once
// Process-wide settings that only a program owning its process may make (a library loaded into a
// host leaves them as the host set them): SQLite's global configuration. Plain C++: escala-host
// uses it without Qt.
namespace esc::tools {

// Call first in main(), before SQLite is used (or loaded) and before the first report.
void tuneProcess();

} // namespace esc::tools
