/*
 * Turns errno numbers into readable text through strerror, decoded with the local 8-bit encoding,
 * and reads or sets errno itself as the last system error.
 */
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace platform {

QString SystemErrorReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString SystemErrorReason(const std::error_code &code)
{
    // Both categories carry errno numbers here.
    return SystemErrorReason(code.value());
}

int LastSystemError()
{
    return errno;
}

void SetLastSystemError(SystemErrorKind kind)
{
    // A kind not listed here leaves errno as it was.
    switch (kind) {
    case SystemErrorKind::InvalidArgument: errno = EINVAL; break;
    case SystemErrorKind::NotFound: errno = ENOENT; break;
    case SystemErrorKind::OutOfMemory: errno = ENOMEM; break;
    }
}

bool IsAccessDenied(int error)
{
    return error == EACCES;
}

} // namespace platform
