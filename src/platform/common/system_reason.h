#pragma once
// The reason of a failed system call (an errno value) as a user reads it: in Portuguese.
#include <QString>

namespace esc {

// Portuguese for the usual errno values; any other is named by its number and the system's text.
QString systemReason(int err);

} // namespace esc
