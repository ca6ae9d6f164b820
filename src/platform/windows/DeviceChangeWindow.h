#pragma once
// The hidden window through which the device-change monitor hears the desktop's broadcasts.
// Its class name is told here so that the tests can find the window among their thread's
// top-level windows and send it device changes of their own.

namespace platform {

inline constexpr wchar_t DeviceChangeWindowClass[] = L"KeloDeviceChangeMonitor";

} // namespace platform
