// Access to the shared data folder on Windows: the folder's and the file's security decide,
// found out by opening them with the access the program needs (the system's own check, with
// the user's groups and inherited entries). No writer group is named: on Windows the message
// asks for write access, which an administrator gives in the folder's properties.

#include "platform/FileAccess.h"

#include "platform/windows/NativePath.h"

#include <lmcons.h>

namespace platform {

namespace {

// True when this user may open the folder or file at name with the access of need.
bool MayUse(const std::wstring &name, bool folder, bool write, DWORD attributes)
{
    // The read-only attribute binds writers of files (not of folders, where it means nothing).
    if (!folder && write && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    DWORD access = 0;
    if (folder)
        access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | (write ? FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY : 0);
    else
        access = GENERIC_READ | (write ? GENERIC_WRITE : 0);
    const windows::Handle opened(::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr));
    // Only a refusal is an access problem; a file held by another program is not.
    return opened.valid() || ::GetLastError() != ERROR_ACCESS_DENIED;
}

} // namespace

AccessProblem FindAccessProblem(const QList<AccessNeed> &needs)
{
    for (const auto &[path, write] : needs) {
        const std::wstring name = windows::NativePath(path);
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            // Behind a folder this user may not enter (named already when it is in the list).
            if (::GetLastError() == ERROR_ACCESS_DENIED)
                return {path, {}};
            continue;
        }
        if (!MayUse(name, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, write, attributes))
            return {path, {}};
    }
    return {};
}

QString CurrentUserName()
{
    wchar_t name[UNLEN + 1];
    DWORD size = UNLEN + 1;
    if (::GetUserNameW(name, &size) && size > 0)
        return QString::fromWCharArray(name, static_cast<qsizetype>(size - 1));
    // The name the logon gave the session, where the system will not say it.
    return qEnvironmentVariable("USERNAME");
}

} // namespace platform
