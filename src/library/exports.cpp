// The C exports. No exception leaves them: each records its failure for EscalaLastError.
#define ESCALA_BUILDING_LIBRARY
#include "library/escala_exports.h"

#include "export_map/UDeDadosParaJSON.h"
#include "library/Components.h"
#include "library/Library.h"
#include "platform/app/guard.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <exception>

namespace {

QByteArray g_lastError;

template <class F>
bool boundary(F&& f, bool start = true) noexcept
{
    g_lastError.clear();
    try {
        // The library stays mapped once loaded (see CMakeLists.txt): a host that unloads it and
        // loads it again gets the same image back, without a new load-time start-up. The first
        // call after a LibExit therefore starts the library again.
        if (start && !escala::initialised())
            escala::LibInit();
        f();
        return true;
    } catch (...) {
        try {
            g_lastError = esc::app::exceptionText(std::current_exception()).toUtf8();
        } catch (...) {
            g_lastError = "unknown error";
        }
        if (g_lastError.isEmpty())
            g_lastError = "unknown error";
        return false;
    }
}

// Load and unload of the shared object: field maps first, then the start-up routine; at unload
// the field maps go last.
__attribute__((constructor)) void escalaLoad()
{
    try {
        esc::export_map::buildFieldMaps();
    } catch (...) {
    }
    escala::LibInit();
}

__attribute__((destructor)) void escalaUnload()
{
    esc::export_map::releaseFieldMaps();
}

} // namespace

extern "C" {

ESCALA_API void ESCALA_CALL DBSyncXE(int32_t, int32_t, const char* params)
{
    boundary([&] { escala::DBSyncXE(params); });
}

ESCALA_API void ESCALA_CALL SetEmpresa(double codigo_empresa)
{
    boundary([&] { escala::SetEmpresa(codigo_empresa); });
}

ESCALA_API void ESCALA_CALL Ex_F_REscalaAbateV6(int32_t, uint8_t modal)
{
    boundary([&] { escala::Ex_F_REscalaAbateV6(modal != 0); });
}

ESCALA_API void ESCALA_CALL LibExit(void)
{
    boundary([] { escala::LibExit(); }, false);
}

ESCALA_API const char* ESCALA_CALL EscalaLastError(void)
{
    return g_lastError.constData();
}

ESCALA_API void ESCALA_CALL EscalaRunEventLoop(void)
{
    boundary([] { escala::runEventLoop(); }, false);
}

ESCALA_API int32_t ESCALA_CALL EscalaPesquisa(const char* sql, int32_t multiple, char* out, int32_t out_size)
{
    int32_t count = -1;
    boundary([&] {
        if (!escala::initialised())
            throw std::runtime_error("The library is not initialised.");
        QStringList values;
        if (!escala::openSearchDialog(QString::fromUtf8(sql ? sql : ""), multiple != 0, values))
            return;
        const QByteArray text = values.join(QLatin1Char('\n')).toUtf8();
        if (out && out_size > 0) {
            const int n = std::min<int>(int(text.size()), out_size - 1);
            std::memcpy(out, text.constData(), size_t(n));
            out[n] = '\0';
        }
        count = int32_t(values.size());
    });
    return count;
}

} // extern "C"
