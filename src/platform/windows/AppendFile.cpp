#include "platform/AppendFile.h"

#include "platform/SystemError.h"
#include "platform/windows/NativePath.h"

#include <algorithm>

namespace platform {

namespace {

AppendFailure Failure(bool opening, DWORD error)
{
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION)
        return {opening, QStringLiteral("The file is in use by another program.")};
    return {opening, SystemErrorReason(static_cast<int>(error))};
}

} // namespace

std::optional<AppendFailure> AppendExclusively(const QString &path, const QByteArray &bytes)
{
    // Others may keep the log open for reading (a viewer), but no one writes between our
    // lines: the whole file is locked exclusively, without waiting, until the handle closes.
    const windows::Handle file(::CreateFileW(windows::NativePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return Failure(true, ::GetLastError());
    OVERLAPPED whole {};
    if (!::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                      &whole))
        return Failure(true, ::GetLastError());
    if (!::SetFilePointerEx(file.get(), LARGE_INTEGER {}, nullptr, FILE_END))
        return Failure(false, ::GetLastError());

    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(left, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(file.get(), data, chunk, &written, nullptr))
            return Failure(false, ::GetLastError());
        data += written;
        left -= written;
    }
    // Closing the handle gives the lock up.
    return std::nullopt;
}

} // namespace platform
