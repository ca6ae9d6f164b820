/*
 * Keeps exceptions from escaping into Qt. It runs a handler, turns anything it throws into a
 * message, and shows that message in the error box, or logs it with qCritical when the box cannot
 * be shown.
 */
#include "platform/EventBoundary.h"

#include "platform/Dialogs.h"
#include "platform/Exception.h"

#include <QtGlobal>

#include <exception>

namespace platform {

bool RunGuarded(const std::function<void()> &handler) noexcept
{
    try {
        handler();
        return true;
    } catch (...) {
        QString message;
        // ErrorMessage may throw too, so a generic text takes its place.
        try {
            message = ErrorMessage(std::current_exception());
        } catch (...) {
            message = QStringLiteral("Unknown error");
        }
        ShowErrorMessage(message);
    }
    return false;
}

void ShowErrorMessage(const QString &message) noexcept
{
    try {
        CurrentDialogs().ErrorBox(message);
        return;
    } catch (const std::exception &error) {
        qCritical("%s (%s)", qUtf8Printable(message), error.what());
    } catch (...) {
        qCritical("%s", qUtf8Printable(message));
    }
}

} // namespace platform
