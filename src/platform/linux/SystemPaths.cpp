// The system's side of platform/Paths on Linux: where there are no drives and no special
// folders, the stand-ins of DESIGN.md.

#include "platform/Paths.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QStandardPaths>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

QString ProgramFilePath()
{
    // read_symlink reports failure through error instead of throwing; any failure, such as a
    // process without /proc, yields an empty path.
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return QFile::decodeName(target.c_str());
}

QString ApplicationDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        return {};
    // The folder is created with any missing parents; if that fails the caller gets an empty
    // string rather than a folder that does not exist.
    if (!QDir().mkpath(folder))
        return {};
    return folder;
}

QString InstallRootOf(const QString &folder)
{
    QString path = folder;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Trailing slashes are dropped first, so /opt/app/bin/ gives /opt/app; a slash only at index 0
    // or none at all, as in /bin or bin, yields an empty string.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return {};
    return path.left(slash);
}

bool EntryExists(const QString &path)
{
    struct stat info {};
    // lstat does not follow a symbolic link, so a dangling link still counts as an existing entry.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool FileNamesIgnoreCase()
{
    return false;
}

bool DirectoryExists(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

void CreateDirectory(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
        const int error = errno;
        throw Exception(QString::fromStdString(std::generic_category().message(error)));
    }
}

QString QtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

} // namespace platform
