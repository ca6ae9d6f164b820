#pragma once
// The serial-port map read from a registry key that the caller names. EnumSerialPorts reads
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM through it; the tests point it at a key of
// their own under HKEY_CURRENT_USER, because Wine rebuilds SERIALCOMM from its own port list
// every time it starts and the tests cannot put a bridge into it.

#include <QString>
#include <QStringList>

namespace platform {

enum class RegistryRoot
{
    LocalMachine,
    CurrentUser,
};

// EnumSerialPorts (SerialPortMap.h) on the values of root\subKey: the same lines, the same
// order and the same results for a missing or unreadable key. Any thread.
bool EnumSerialPortsOfKey(QStringList &List, RegistryRoot root, const QString &subKey);

} // namespace platform
