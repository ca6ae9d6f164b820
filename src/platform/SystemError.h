#pragma once
// What a system error number means, as the user reads it. A system error number is the
// back-end's own: an errno value on Linux, a Win32 error code (GetLastError) on Windows. The
// platform functions that report failures through "the system error" leave it in the same
// place: errno on Linux, the thread's last-error value on Windows.

#include <QString>

#include <system_error>

namespace platform {

// "Too many open files" for EMFILE (Linux), "Access is denied." for ERROR_ACCESS_DENIED
// (Windows). Any thread.
QString SystemErrorReason(int error);
// The same for a std::system_error's code: the system's category carries the back-end's
// numbers; the standard library's portable (errno) numbers read as the library says them.
QString SystemErrorReason(const std::error_code &code);

// The calling thread's system error number: errno, or GetLastError().
int LastSystemError();

// The failures the portable code reports itself, in the back-end's numbers.
enum class SystemErrorKind
{
    InvalidArgument,   // EINVAL, ERROR_INVALID_PARAMETER
    NotFound,          // ENOENT, ERROR_FILE_NOT_FOUND
    OutOfMemory,       // ENOMEM, ERROR_NOT_ENOUGH_MEMORY
};
// Sets the calling thread's system error number to the back-end's number for kind.
void SetLastSystemError(SystemErrorKind kind);

// True when error is the system's refusal for lack of rights (EACCES, ERROR_ACCESS_DENIED).
bool IsAccessDenied(int error);

} // namespace platform
