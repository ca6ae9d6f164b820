// Device changes on Windows. The desktop broadcasts WM_DEVICECHANGE for ports and volumes to
// every top-level window (a message-only window is not one of them, so it would hear nothing),
// so the monitor makes a top-level window of its own that is never shown. It lives on the
// thread that starts the monitor, the GUI thread, whose Qt event loop dispatches its messages.
//
// What counts: arrival and removal broadcasts whose device type is a port (DBT_DEVTYP_PORT:
// the COMn of a USB-to-serial bridge, among others) or a volume (DBT_DEVTYP_VOLUME). One plug of
// the meter's cable is one port broadcast. No device-interface notifications are asked for
// (RegisterDeviceNotification with GUID_DEVINTERFACE_COMPORT): the bridge's COMn is broadcast as
// a port without asking, and the interface notification of the same plug would count it a
// second time. Interface, handle and other broadcasts that reach the window are not counted.

#include "platform/DeviceChange.h"

#include "platform/SystemError.h"
#include "platform/windows/DeviceChangeWindow.h"

namespace platform {
namespace {

// Defined before <windows.h>, whose macros of the same names (PostMessage, WM_DEVICECHANGE,
// DBT_DEVICEARRIVAL, ...) would take the place of this program's own.
void PostDeviceChange(WindowHandle window, bool arrival)
{
    PostMessage(window, WM_DEVICECHANGE, arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0);
}

} // namespace
} // namespace platform

#include <windows.h>

#include <dbt.h>

#include <memory>
#include <optional>
#include <type_traits>

namespace platform {

namespace {

struct WindowDestroyer
{
    void operator()(HWND window) const { ::DestroyWindow(window); }
};
using Window = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

// Arrival (true), removal (false) or neither for a broadcast; lParam points to the device's
// description, whose header tells its type.
std::optional<bool> CountedChange(WPARAM event, LPARAM description)
{
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE)
        return std::nullopt;
    const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(description);
    if (!header || (header->dbch_devicetype != DBT_DEVTYP_PORT && header->dbch_devicetype != DBT_DEVTYP_VOLUME))
        return std::nullopt;
    return event == DBT_DEVICEARRIVAL;
}

// The window's messages: WM_NCCREATE hands over the window handle to post to, kept in the
// window's user data for the broadcasts that follow.
LRESULT CALLBACK DeviceChangeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    } else if (message == WM_DEVICECHANGE) {
        const auto *target = reinterpret_cast<const WindowHandle *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (const std::optional<bool> arrival = CountedChange(wParam, lParam); arrival && target)
            PostDeviceChange(*target, *arrival);
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Registers the window class once per process; 0 and the error when that failed.
struct ClassRegistration
{
    ATOM atom = 0;
    DWORD error = 0;
};

const ClassRegistration &RegisterDeviceChangeClass()
{
    static const ClassRegistration registration = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DeviceChangeProcedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = DeviceChangeWindowClass;
        ClassRegistration result;
        result.atom = ::RegisterClassExW(&windowClass);
        result.error = result.atom ? 0 : ::GetLastError();
        return result;
    }();
    return registration;
}

class WindowDeviceChangeMonitor final : public DeviceChangeMonitor
{
public:
    WindowDeviceChangeMonitor(WindowHandle window, DeviceEventSource source) : target_(window)
    {
        if (source == DeviceEventSource::None) {
            failure_ = QStringLiteral("System device events are not watched (not asked for).");
            return;
        }
        const QString what = QStringLiteral("Cannot watch the system's device events (no window for them): ");
        const ClassRegistration &registration = RegisterDeviceChangeClass();
        if (!registration.atom) {
            failure_ = what + SystemErrorReason(static_cast<int>(registration.error));
            return;
        }
        // Top-level (no parent), never shown, not in the taskbar: it exists for the broadcasts.
        window_.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, DeviceChangeWindowClass, L"", WS_POPUP, 0, 0, 0, 0,
                                        nullptr, nullptr, ::GetModuleHandleW(nullptr), &target_));
        if (!window_) {
            // Wine without a display driver fails here without an error number.
            const int error = LastSystemError();
            failure_ = what + (error ? SystemErrorReason(error) : QStringLiteral("the system has no desktop for it"));
            return;
        }
        activeSource_ = DeviceEventSource::DeviceManager;
    }

    DeviceEventSource ActiveSource() const override { return activeSource_; }
    QString Failure() const override { return failure_; }

private:
    // Read by the window procedure through the window's user data, so it stays at one place
    // for the window's life: the monitor is not moved (QObject).
    WindowHandle target_;
    DeviceEventSource activeSource_ = DeviceEventSource::None;
    QString failure_;
    Window window_;
};

} // namespace

std::unique_ptr<DeviceChangeMonitor> DeviceChangeMonitor::Start(WindowHandle window, const QString &portsFolder,
                                                                DeviceEventSource source)
{
    // Windows has no ports folder: its ports come and go with their drivers, and their
    // broadcasts say so.
    (void)portsFolder;
    return std::make_unique<WindowDeviceChangeMonitor>(window, source);
}

} // namespace platform
