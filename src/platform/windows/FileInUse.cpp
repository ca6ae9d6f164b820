#include "platform/FileInUse.h"

#include "platform/windows/NativePath.h"

namespace platform {

bool IsFileInUse(const QString &path)
{
    if (path.isEmpty())
        return false;
    const std::wstring name = windows::NativePath(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return true;
    // Sharing nothing: refused while any other handle (of any process, this one included) has
    // the file open, or when this user may not read and write it. Byte-range locks belong to
    // handles, so with no other handle open there is no lock to look for either.
    const windows::Handle file(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    return !file.valid();
}

} // namespace platform
