#pragma once
// The exception guard every Qt slot and event handler of the library runs inside: esc::EAbort is
// swallowed, any other exception goes to the application's handler (by default an error box with
// the error's main text, its details in the box's details area, over the window in use and titled
// after it). Nothing ever leaves a guard,
// so no exception crosses Qt's event loop.
#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace esc::app {

// Runs fn; returns true when it finished without an exception.
bool guarded(const std::function<void()>& fn) noexcept;

// Wraps a callable so that each call runs inside the guard; for connect() and std::function events.
template <class F>
auto guardedSlot(F f)
{
    return [f = std::move(f)](auto&&... args) {
        guarded([&] { f(std::forward<decltype(args)>(args)...); });
    };
}

// The main text shown for an exception (esc::Exception message, a Portuguese text for anything
// else), and its details (esc::Exception details; "" for anything else).
QString exceptionText(std::exception_ptr e);
QString exceptionDetails(std::exception_ptr e);

// The application's handler for an exception that reached a guard (never called for EAbort).
using ExceptionHandler = std::function<void(const QString& text)>;
ExceptionHandler setExceptionHandler(ExceptionHandler handler); // empty = default error box
void handleException(std::exception_ptr e) noexcept;

} // namespace esc::app
