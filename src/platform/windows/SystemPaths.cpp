// The system's side of platform/Paths on Windows: the program's folder from the module, the
// shell's application-data folder, drives.

#include "platform/Paths.h"

#include "platform/Exception.h"
#include "platform/SystemError.h"
#include "platform/windows/NativePath.h"

#include <shlobj.h>

#include <vector>

// <windows.h> names CreateDirectoryW so; ours is platform::CreateDirectory.
#undef CreateDirectory

namespace platform {

QString ProgramFilePath()
{
    // The path may be longer than MAX_PATH; the buffer grows until the whole of it fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return windows::ProgramPath(buffer.data());
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

QString ApplicationDataFolder()
{
    // Special folder 26, made when missing.
    wchar_t folder[MAX_PATH];
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return {};
    return windows::ProgramPath(folder);
}

QString InstallRootOf(const QString &folder)
{
    // "C:/..." gives "C:"; "//server/share/..." gives "//server/share"; anything else has no drive.
    if (folder.size() >= 2 && folder.at(1) == QLatin1Char(':') && folder.at(0).isLetter())
        return folder.left(2);
    if (folder.startsWith(QLatin1String("//"))) {
        const qsizetype server = folder.indexOf(QLatin1Char('/'), 2);
        if (server > 2) {
            const qsizetype share = folder.indexOf(QLatin1Char('/'), server + 1);
            return share < 0 ? folder : folder.left(share);
        }
    }
    return {};
}

bool EntryExists(const QString &path)
{
    return ::GetFileAttributesW(windows::NativePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FileNamesIgnoreCase()
{
    return true;
}

bool DirectoryExists(const QString &path)
{
    const DWORD attributes = ::GetFileAttributesW(windows::NativePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void CreateDirectory(const QString &path)
{
    if (!::CreateDirectoryW(windows::NativePath(path).c_str(), nullptr))
        throw Exception(SystemErrorReason(static_cast<int>(::GetLastError())));
}

QString QtTranslationsFolder()
{
    const QString program = ProgramFilePath();
    return program.left(program.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("translations");
}

} // namespace platform
