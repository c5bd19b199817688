// The C exports. No exception leaves them: each records its failure for EscalaLastError.
#define ESCALA_BUILDING_LIBRARY
#include "library/escala_exports.h"

#include "export_map/UDeDadosParaJSON.h"
#include "library/Components.h"
#include "library/Library.h"
#include "platform/app/guard.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <pthread.h>

namespace {

// The last error of each thread: a host that calls from a wrong thread reads its own refusal and
// never touches another thread's text.
thread_local QByteArray t_lastError;

// The library's GUI thread: the thread that loaded it. Every export runs there only, and a call
// from any other thread is refused before it touches anything of the library. The library's own
// worker threads (a PDF being written, a query read on a second connection of the session) are
// started and joined inside one export's call and never call an export themselves.
// (A plain integer, constant-initialised: the load-time constructor below may run before the
// dynamic initialisers of this file.)
std::atomic<pthread_t> g_guiThread{};
std::atomic<bool> g_guiThreadKnown{false};

const char kWrongThread[] =
    "Chamada recusada: as funções da biblioteca só podem ser chamadas pela thread que a carregou "
    "(a thread da interface do programa hospedeiro).";

bool onGuiThread() noexcept
{
    if (!g_guiThreadKnown.load() || !pthread_equal(pthread_self(), g_guiThread.load()))
        return false;
    // A host whose application object lives in another thread loaded the library off its GUI
    // thread: windows cannot be made here either.
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

template <class F>
bool boundary(F&& f, bool start = true) noexcept
{
    try {
        t_lastError.clear();
        if (!onGuiThread()) {
            t_lastError = kWrongThread;
            return false;
        }
    } catch (...) {
        return false;
    }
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
            t_lastError = esc::app::exceptionText(std::current_exception()).toUtf8();
        } catch (...) {
            t_lastError = "Erro desconhecido.";
        }
        if (t_lastError.isEmpty())
            t_lastError = "Erro desconhecido.";
        return false;
    }
}

// Load and unload of the shared object: field maps first, then the start-up routine; at unload
// the field maps go last.
__attribute__((constructor)) void escalaLoad()
{
    g_guiThread.store(pthread_self());
    g_guiThreadKnown.store(true);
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
    return t_lastError.constData();
}

ESCALA_API void ESCALA_CALL EscalaRunEventLoop(void)
{
    boundary([] { escala::runEventLoop(); }, false);
}

ESCALA_API int32_t ESCALA_CALL EscalaPesquisa(const char* sql, int32_t multiple, char* out, int32_t out_size)
{
    int32_t count = -1;
    boundary([&] {
        escala::requireInitialised();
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
