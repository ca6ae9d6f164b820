// The serial-port map on Windows: the values of the SERIALCOMM key, which each serial driver
// writes while its port is present (name: the driver's device name, data: "COMn").

#include "platform/windows/RegistrySerialPortMap.h"

#include "platform/SerialPortMap.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace platform {

namespace {

// Room for a value's name (characters, its terminating NUL included) and data (bytes). A value
// that does not fit ends the list: the drivers' names and "COMn" are far shorter, so such a
// value is no port entry.
constexpr DWORD nameRoom = 256;
constexpr DWORD dataRoom = 256;

struct KeyCloser
{
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// The data as text: UTF-16 up to its first NUL (drivers store REG_SZ with its NUL, but the
// registry does not enforce it, and anything after the NUL is not part of the port name).
QString DataText(const BYTE *data, DWORD size)
{
    const auto *text = reinterpret_cast<const wchar_t *>(data);
    const wchar_t *end = text + size / sizeof(wchar_t);
    return QString::fromWCharArray(text, std::find(text, end, L'\0') - text);
}

} // namespace

bool EnumSerialPortsOfKey(QStringList &List, RegistryRoot root, const QString &subKey)
{
    HKEY opened = nullptr;
    const LSTATUS status =
        ::RegOpenKeyExW(root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                        reinterpret_cast<const wchar_t *>(subKey.utf16()), 0, KEY_READ, &opened);
    // The key is made by the first serial driver that starts: a PC without any serial port
    // has none, which is an empty map rather than one that cannot be read.
    if (status == ERROR_FILE_NOT_FOUND) {
        List.clear();
        return true;
    }
    if (status != ERROR_SUCCESS)
        return false;
    const Key key(opened);

    List.clear();
    for (DWORD index = 0;; ++index) {
        wchar_t name[nameRoom];
        DWORD nameLength = nameRoom;
        alignas(wchar_t) BYTE data[dataRoom];
        DWORD dataSize = dataRoom;
        if (::RegEnumValueW(key.get(), index, name, &nameLength, nullptr, nullptr, data, &dataSize) != ERROR_SUCCESS)
            break;
        List.append(QString::fromWCharArray(name, nameLength) + QStringLiteral("##") + DataText(data, dataSize));
    }
    return true;
}

bool EnumSerialPorts(QStringList &List, const QString &portsFolder)
{
    // Windows has no ports folder: a port is in the map when its driver put it there (under
    // Wine, when it is in Wine's own port list; a bare dosdevices link is not).
    (void)portsFolder;
    return EnumSerialPortsOfKey(List, RegistryRoot::LocalMachine, QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM"));
}

} // namespace platform
