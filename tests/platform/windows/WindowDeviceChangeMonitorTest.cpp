// The device-change monitor's hidden window, found among the thread's top-level windows and
// sent the WM_DEVICECHANGE broadcasts a plug would bring. Under Wine a window needs a display
// driver (an X display, or HKCU\Software\Wine\Drivers "Graphics"="null" and `wineserver -k`);
// without one the tests that need the window are skipped under Wine (never on Windows).

#include "platform/DeviceChange.h"
#include "platform/windows/DeviceChangeWindow.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace platform;

namespace {

// This program's own names, taken before <windows.h> makes macros of the same names.
constexpr std::uint32_t kPostedDeviceChange = platform::WM_DEVICECHANGE;
constexpr WParam kArrival = platform::DBT_DEVICEARRIVAL;
constexpr WParam kRemoval = platform::DBT_DEVICEREMOVECOMPLETE;

} // namespace

#include <windows.h>

#include <dbt.h>

#include <cwchar>

namespace {

// The main window's side: the wParam of each WM_DEVICECHANGE posted to it (0 for any other
// message or an lParam other than 0, which would be a fault).
struct BroadcastLog
{
    std::vector<WParam> seen;
    MessageWindow window{[this](const MessageEvent &event) {
        seen.push_back(event.message() == kPostedDeviceChange && event.lParam() == 0 ? event.wParam() : 0);
    }};

    std::vector<WParam> Take()
    {
        QCoreApplication::sendPostedEvents();
        return std::exchange(seen, {});
    }
};

bool UnderWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The monitors' windows among the calling thread's top-level windows.
std::vector<HWND> MonitorWindows()
{
    std::vector<HWND> found;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM list) -> BOOL {
            wchar_t name[64] = {};
            if (::GetClassNameW(window, name, 64) > 0 && std::wcscmp(name, DeviceChangeWindowClass) == 0)
                reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

constexpr DWORD kNoDescription = 0xFFFFFFFF;

// Sends the window a broadcast about a device of the given type (the description's header is
// what tells the type).
void SendDeviceChange(HWND window, WPARAM event, DWORD deviceType)
{
    DEV_BROADCAST_HDR header{sizeof header, deviceType, 0};
    ::SendMessageW(window, WM_DEVICECHANGE, event, deviceType == kNoDescription ? 0 : reinterpret_cast<LPARAM>(&header));
}

// A monitor started as the program starts it, with its window.
class WindowDeviceChangeMonitor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        monitor_ = DeviceChangeMonitor::Start(log_.window.handle(), QString());
        if (monitor_->ActiveSource() == DeviceEventSource::None && UnderWine())
            GTEST_SKIP() << monitor_->Failure().toStdString()
                         << " (Wine has no display driver: set HKCU\\Software\\Wine\\Drivers Graphics=null)";
    }
    BroadcastLog log_;
    std::unique_ptr<DeviceChangeMonitor> monitor_;
};

} // namespace

TEST_F(WindowDeviceChangeMonitor, OnlyArrivalsAndRemovalsOfPortsAndVolumesArePosted)
{
    ASSERT_EQ(monitor_->ActiveSource(), DeviceEventSource::DeviceManager) << monitor_->Failure().toStdString();
    const std::vector<HWND> windows = MonitorWindows();
    ASSERT_EQ(windows.size(), 1u);

    const struct Case
    {
        const char *what;
        WPARAM event;
        DWORD deviceType;
        std::vector<WParam> posted;
    } cases[] = {
        {"port arrival", DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT, {kArrival}},
        {"port removal", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT, {kRemoval}},
        {"volume arrival", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, {kArrival}},
        {"volume removal", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME, {kRemoval}},
        // The same plug's interface notification must not count it twice.
        {"interface arrival", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, {}},
        {"interface removal", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, {}},
        {"handle arrival", DBT_DEVICEARRIVAL, DBT_DEVTYP_HANDLE, {}},
        {"OEM device arrival", DBT_DEVICEARRIVAL, DBT_DEVTYP_OEM, {}},
        {"arrival without a description", DBT_DEVICEARRIVAL, kNoDescription, {}},
        {"port removal asked for", DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_PORT, {}},
        {"port removal pending", DBT_DEVICEREMOVEPENDING, DBT_DEVTYP_PORT, {}},
        {"device tree changed", DBT_DEVNODES_CHANGED, kNoDescription, {}},
    };
    for (const Case &c : cases) {
        SendDeviceChange(windows.front(), c.event, c.deviceType);
        EXPECT_EQ(log_.Take(), c.posted) << c.what;
    }
}

TEST_F(WindowDeviceChangeMonitor, TheWindowIsTopLevelHiddenAndGoesWithTheMonitor)
{
    monitor_.reset();
    for (const DeviceEventSource source :
         {DeviceEventSource::Automatic, DeviceEventSource::DeviceManager, DeviceEventSource::Kernel}) {
        auto monitor = DeviceChangeMonitor::Start(log_.window.handle(), QStringLiteral("C:/ignored/ports"), source);
        EXPECT_EQ(monitor->ActiveSource(), DeviceEventSource::DeviceManager);
        EXPECT_EQ(monitor->Failure(), QString());
        const std::vector<HWND> windows = MonitorWindows();
        ASSERT_EQ(windows.size(), 1u);
        // Broadcasts reach the desktop's children only: not a message-only window.
        EXPECT_EQ(::GetAncestor(windows.front(), GA_PARENT), ::GetDesktopWindow());
        EXPECT_FALSE(::IsWindowVisible(windows.front()));

        monitor.reset();
        EXPECT_TRUE(MonitorWindows().empty());
        EXPECT_FALSE(::IsWindow(windows.front()));
    }
}

TEST(DeviceChangeMonitorWithoutSource, NotAskedForMeansNoWindowAndSaysWhy)
{
    BroadcastLog log;
    const auto monitor = DeviceChangeMonitor::Start(log.window.handle(), QString(), DeviceEventSource::None);
    EXPECT_EQ(monitor->ActiveSource(), DeviceEventSource::None);
    EXPECT_FALSE(monitor->Failure().isEmpty());
    EXPECT_TRUE(MonitorWindows().empty());
}
