#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace platform {

QString SystemErrorReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int LastSystemError()
{
    return errno;
}

void SetLastSystemError(SystemErrorKind kind)
{
    errno = kind == SystemErrorKind::InvalidArgument ? EINVAL : ENOENT;
}

bool IsAccessDenied(int error)
{
    return error == EACCES;
}

} // namespace platform
