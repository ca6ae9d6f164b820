/*
 * Turns Windows error numbers and std::error_code values into readable text, and reads, sets and
 * tests the calling thread's last system error. The int overload asks the system for its message
 * text and falls back to "System error N" when none comes back. The error_code overload sends
 * system-category codes there and uses the code's own message for any other category.
 */
#include "platform/SystemError.h"

#include <windows.h>

namespace platform {

QString SystemErrorReason(int error)
{
    wchar_t *text = nullptr;
    // ALLOCATE_BUFFER makes the system allocate the text and store its address in text, hence the
    // cast of &text; LocalFree below releases it.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t *>(&text),
                                          0, nullptr);
    if (length == 0 || text == nullptr)
        return QStringLiteral("System error %1").arg(error);
    // The system's texts end in a line break, which a message box would show as an empty line.
    const QString reason = QString::fromWCharArray(text, static_cast<qsizetype>(length)).trimmed();
    ::LocalFree(text);
    return reason;
}

QString SystemErrorReason(const std::error_code &code)
{
    // On Windows, system-category values are GetLastError numbers, so the system's own text
    // describes them.
    if (code.category() == std::system_category())
        return SystemErrorReason(code.value());
    return QString::fromStdString(code.message());
}

int LastSystemError()
{
    return static_cast<int>(::GetLastError());
}

void SetLastSystemError(SystemErrorKind kind)
{
    // A kind not listed here leaves the last error as it was.
    switch (kind) {
    case SystemErrorKind::InvalidArgument: ::SetLastError(ERROR_INVALID_PARAMETER); break;
    case SystemErrorKind::NotFound: ::SetLastError(ERROR_FILE_NOT_FOUND); break;
    case SystemErrorKind::OutOfMemory: ::SetLastError(ERROR_NOT_ENOUGH_MEMORY); break;
    }
}

bool IsAccessDenied(int error)
{
    return error == ERROR_ACCESS_DENIED;
}

} // namespace platform
