#include "platform/TerminationRequests.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <system_error>

#include <windows.h>

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"KeloTerminationRequests";

class Win32Requests;
std::atomic<Win32Requests *> active{nullptr};

class Win32Requests final : public TerminationRequests
{
public:
    explicit Win32Requests(std::function<void(int)> handler);
    ~Win32Requests() override;

    // On the GUI thread.
    void Deliver(int request)
    {
        if (handler_)
            handler_(request);
    }

    static BOOL WINAPI OnConsoleEvent(DWORD event);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    std::function<void(int)> handler_;
    HWND window_ = nullptr;
};

BOOL WINAPI Win32Requests::OnConsoleEvent(DWORD event)
{
    // The console's own thread: the request is handed to the GUI thread, which finds the watch
    // again there (it may have gone in between).
    QCoreApplication *application = QCoreApplication::instance();
    if (active.load() == nullptr || application == nullptr)
        return FALSE;
    const int request = kConsoleRequest + static_cast<int>(event);
    QMetaObject::invokeMethod(
        application,
        [request] {
            if (Win32Requests *watch = active.load())
                watch->Deliver(request);
        },
        Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Windows ends the process when this returns: wait while the GUI thread stores what
        // it holds and the process ends by itself (Windows allows some seconds).
        ::Sleep(INFINITE);
    }
    return TRUE;
}

LRESULT CALLBACK Win32Requests::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Win32Requests *watch = active.load();
    if (watch != nullptr && message == WM_QUERYENDSESSION) {
        // The session may end; the program ends its loop now and saves what it holds while
        // Windows waits for the other programs.
        watch->Deliver(kSessionEnding);
        return TRUE;
    }
    if (watch != nullptr && message == WM_ENDSESSION && wParam != FALSE) {
        watch->Deliver(kSessionEnded);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

Win32Requests::Win32Requests(std::function<void(int)> handler)
    : handler_(std::move(handler))
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Win32Requests::WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    // A top-level window (never shown): only top-level windows are asked about the session's
    // end; a message-only window is not. Without a window system (a service's desktop) there
    // is no session to end and the console's events are watched alone.
    if (::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
        window_ = ::CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance,
                                    nullptr);
    active.store(this);
    if (!::SetConsoleCtrlHandler(&Win32Requests::OnConsoleEvent, TRUE)) {
        const int error = static_cast<int>(::GetLastError());
        active.store(nullptr);
        if (window_ != nullptr)
            ::DestroyWindow(window_);
        throw std::system_error(error, std::system_category(), "console handler");
    }
}

Win32Requests::~Win32Requests()
{
    ::SetConsoleCtrlHandler(&Win32Requests::OnConsoleEvent, FALSE);
    active.store(nullptr);
    if (window_ != nullptr)
        ::DestroyWindow(window_);
}

} // namespace

std::unique_ptr<TerminationRequests> TerminationRequests::Start(std::function<void(int)> handler)
{
    return std::make_unique<Win32Requests>(std::move(handler));
}

} // namespace platform
