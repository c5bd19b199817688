#pragma once
// The reason of a failed system call (an errno value) as a user reads it: in Portuguese. The one
// table of these texts for every program and layer (escala-host, which has no Qt, uses the plain
// form).
#include <string>

namespace esc {

// Portuguese (UTF-8) for the usual errno values; nullptr for any other.
const char* systemReasonText(int err) noexcept;
// The same; any other value named by its number and the system's text.
std::string systemReasonString(int err);

} // namespace esc

#ifdef QT_CORE_LIB
#include <QString>

namespace esc {

inline QString systemReason(int err)
{
    return QString::fromStdString(systemReasonString(err));
}

} // namespace esc
#endif
