// Whole-file reads and replacements on Windows: a temporary file in the same folder, flushed,
// then moved over the file with MoveFileExW (replace existing, write through).

#include "platform/WholeFile.h"

#include "platform/windows/NativePath.h"

#include <QFileInfo>

#include <algorithm>

namespace platform {

namespace {

bool WriteAll(HANDLE file, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(bytes.size() - done, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.constData() + done, chunk, &written, nullptr))
            return false;
        done += written;
    }
    return true;
}

// Makes a new file of a name nobody uses in folder, beside the file it will replace; its name
// comes back in temporary. Invalid handle (last error set) when the folder takes no new file.
HANDLE CreateTemporaryBeside(const QString &path, std::wstring &temporary)
{
    const std::wstring folder = windows::NativePath(QFileInfo(path).absolutePath());
    wchar_t name[MAX_PATH];
    // Makes the file (empty) under a unique name "ini<hex>.tmp".
    if (::GetTempFileNameW(folder.c_str(), L"ini", 0, name) == 0)
        return INVALID_HANDLE_VALUE;
    temporary = name;
    const HANDLE file = ::CreateFileW(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const windows::LastErrorKeeper keep;
        ::DeleteFileW(name);
    }
    return file;
}

// Writes bytes over the file itself, for when the folder takes no new file: the new content
// from the start, then the file cut to the new length and flushed. Not atomic: the last resort.
bool OverwriteFile(const std::wstring &target, const QByteArray &bytes)
{
    const windows::Handle file(::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    return WriteAll(file.get(), bytes) && ::SetEndOfFile(file.get()) && ::FlushFileBuffers(file.get());
}

} // namespace

std::optional<QByteArray> ReadWholeFile(const QString &path, bool &exists)
{
    exists = false;
    const windows::Handle file(::CreateFileW(windows::NativePath(path).c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return QByteArray();
        return std::nullopt;
    }
    // A device or a pipe opened by name is not read: it could block the program.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    exists = true;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

bool RewriteWholeFile(const QString &path, const std::function<QByteArray(QByteArray)> &edit)
{
    const std::wstring target = windows::NativePath(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    if (existed) {
        // A folder opens for no settings; a read-only file stays as it is: the move below
        // would otherwise replace it silently.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    } else {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            return false;
    }

    bool exists = false;
    const std::optional<QByteArray> read = ReadWholeFile(path, exists);
    if (!read)
        return false;
    const QByteArray bytes = edit(*read);

    std::wstring temporary;
    const HANDLE created = CreateTemporaryBeside(path, temporary);
    if (created == INVALID_HANDLE_VALUE) {
        // A folder that takes no new file from this user, with the file itself writable.
        if (existed && ::GetLastError() == ERROR_ACCESS_DENIED)
            return OverwriteFile(target, bytes);
        return false;
    }
    bool written = false;
    {
        const windows::Handle file(created);
        written = WriteAll(file.get(), bytes) && ::FlushFileBuffers(file.get());
    }
    if (written
        && ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    const windows::LastErrorKeeper keep;
    ::DeleteFileW(temporary.c_str());
    return false;
}

} // namespace platform
