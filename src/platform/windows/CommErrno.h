#pragma once
// What a failed comm call's Win32 error means for the serial device's errno contract
// (SerialDevice.h). Windows back-end only.

#include <windows.h>

#include <cerrno>

namespace platform::windows {

// True for the errors with which drivers fail every call once the device has gone: a USB
// bridge unplugged (ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND, ERROR_DEVICE_REMOVED,
// ERROR_GEN_FAILURE and friends, depending on the driver) or its I/O ended by the removal
// (ERROR_OPERATION_ABORTED; an abort the device caused itself with PurgeComm is told apart
// by the caller).
inline bool IsDeviceGone(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_BROKEN_PIPE:
    case ERROR_HANDLE_EOF:
        return true;
    default:
        return false;
    }
}

// A failed ReadFile or WriteFile: EBADF for a handle that is no longer valid, ENOMEM when the
// system is out of resources, otherwise EIO (the device has gone or failed: the caller hangs
// up either way).
inline int ErrnoForTransfer(DWORD error)
{
    switch (error) {
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
        return ENOMEM;
    default:
        return EIO;
    }
}

// A failed status call (ClearCommError, GetCommModemStatus, a wait): EIO when the device has
// gone, EBADF for a handle that is no longer valid, otherwise ENOTTY, "the driver has no such
// feature" (Wine's pseudo-terminal refuses the modem-line calls with ERROR_NOT_SUPPORTED or
// ERROR_INVALID_PARAMETER-like codes; a real driver with no modem lines likewise).
inline int ErrnoForStatus(DWORD error)
{
    if (error == ERROR_INVALID_HANDLE)
        return EBADF;
    return IsDeviceGone(error) ? EIO : ENOTTY;
}

} // namespace platform::windows
