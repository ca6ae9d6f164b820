#pragma once
// Paths and handles between the program's form and Win32's. Windows back-end only.

#include <QDir>
#include <QString>

#include <windows.h>

#include <string>

namespace platform::windows {

// "C:/KELODATA/HBAPP.INI" as Win32 takes it: backslashes, wide characters.
inline std::wstring NativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// A Win32 path in the program's form, with "/".
inline QString ProgramPath(const wchar_t *path)
{
    return QDir::fromNativeSeparators(QString::fromWCharArray(path));
}

// Closes a file or event handle on every way out; not copyable.
class Handle
{
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle()
    {
        if (valid())
            ::CloseHandle(handle_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Keeps the thread's last error across cleanup calls that may change it.
class LastErrorKeeper
{
public:
    LastErrorKeeper() : error_(::GetLastError()) {}
    ~LastErrorKeeper() { ::SetLastError(error_); }
    LastErrorKeeper(const LastErrorKeeper &) = delete;
    LastErrorKeeper &operator=(const LastErrorKeeper &) = delete;

private:
    DWORD error_;
};

} // namespace platform::windows
