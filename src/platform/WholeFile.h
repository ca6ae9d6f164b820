#pragma once
// Whole-file reads and replacements for the settings files (platform/IniFile). A failure
// leaves the system error set (platform/SystemError.h: errno on Linux, the thread's last
// error on Windows). Any thread; two writers of one file at once are not guarded against.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// The bytes of the regular file at path. An empty array with exists false when there is no
// file (or no folder on the way); nullopt when it exists but cannot be read, or is no regular
// file (a folder, a device, a pipe: these are never waited on).
std::optional<QByteArray> ReadWholeFile(const QString &path, bool &exists);

// Gives the regular file at path the content that edit makes of its current bytes (no file:
// of empty bytes, and the file is made; its folder must exist). A file that nobody may write
// is refused, also for a privileged user. The new content replaces the file atomically
// through a temporary file in its folder, so a failure leaves the old content: Linux keeps the
// owner, group and mode through a rename, or writes the file in place where no rename is
// possible (see IniFile.h); Windows moves the temporary file over it with MoveFileExW
// (replace existing, write through). False with the system error set when the file cannot be
// read or written.
bool RewriteWholeFile(const QString &path, const std::function<QByteArray(QByteArray)> &edit);

} // namespace platform
