#pragma once
// The edge where Qt calls the program's code: slots, timers, posted messages and the event
// handlers a window overrides. No exception may travel on into Qt's own code (Qt does not
// promise to survive that), so every handler that can throw runs through RunGuarded or
// Guarded: an exception is shown in the application's error box (CurrentDialogs().ErrorBox)
// and the handler simply ends there. A handler leaves its window consistent before it throws;
// the handlers' contracts say in which state.
//
// GUI thread.

#include <QString>

#include <functional>
#include <utility>

namespace platform {

// Runs handler; false when it threw, after its message has been shown.
bool RunGuarded(const std::function<void()> &handler) noexcept;

// A handler for connect(): runs handler through RunGuarded. Signal arguments are not passed.
template <typename Handler>
auto Guarded(Handler handler)
{
    return [handler = std::move(handler)]() { RunGuarded(handler); };
}

// Shows message in the error box; when no dialogs are installed, or the box itself fails, the
// message goes to standard error instead.
void ShowErrorMessage(const QString &message) noexcept;

} // namespace platform
