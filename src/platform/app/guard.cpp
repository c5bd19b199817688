/*
 * Keeps exceptions from reaching the caller: guarded() runs a function and hands what it throws to
 * handleException(), which passes a text to the installed handler or, with none set, shows a
 * message box. The text is found by rethrowing the captured exception and matching its type. The
 * handler is shared by the whole process and is replaced without a lock.
 */
#include "platform/app/guard.h"

#include "platform/app/messageboxes.h"
#include "platform/common/errors.h"

#include <new>

namespace esc::app {

namespace {
ExceptionHandler& handler()
{
    static ExceptionHandler h;
    return h;
}
} // namespace

QString exceptionText(std::exception_ptr e)
{
    // The order of the catches matters: std::bad_alloc is also a std::exception and would
    // otherwise get the general text. e must not be null.
    try {
        std::rethrow_exception(e);
    } catch (const Exception& ex) {
        return ex.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Memória insuficiente para concluir a operação.");
    } catch (const std::exception& ex) {
        return QStringLiteral("Erro interno: %1").arg(QString::fromUtf8(ex.what()));
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
}

QString exceptionDetails(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const Exception& ex) {
        return ex.details();
    } catch (...) {
        return QString();
    }
}

ExceptionHandler setExceptionHandler(ExceptionHandler h)
{
    // The previous handler goes back to the caller, who can reinstall it; setting an empty one
    // brings back the message box.
    ExceptionHandler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

void handleException(std::exception_ptr e) noexcept
{
    try {
        try {
            std::rethrow_exception(e);
        } catch (const EAbort&) {
            return;
        } catch (...) {
        }
        const QString text = exceptionText(e);
        if (handler())
            handler()(text);
        else
            MessageBoxes::error(text, boxWindow(), exceptionDetails(e)); // titled after the window in use
    } catch (...) {
        // The handler itself failed: nothing more can be reported without risking the host.
    }
}

bool guarded(const std::function<void()>& fn) noexcept
{
    try {
        // An empty fn counts as success. An EAbort shows nothing but still gives false.
        if (fn)
            fn();
        return true;
    } catch (...) {
        handleException(std::current_exception());
        return false;
    }
}

} // namespace esc::app
