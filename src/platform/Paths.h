#pragma once
// File-system places the program relies on, and path helpers. Paths use "/" throughout (on
// Windows too: "C:/KELODATA"). ProgramFilePath, ApplicationDataFolder, InstallRootOf,
// EntryExists, FileNamesIgnoreCase, DirectoryExists, CreateDirectory and QtTranslationsFolder
// are the back-end's
// (src/platform/<system>/SystemPaths.cpp).

#include <QString>

namespace platform {

// Absolute path of the running program file (Linux: from /proc/self/exe; Windows:
// GetModuleFileNameW), or empty.
QString ProgramFilePath();

// The per-user application-data folder, the shell's special folder 26. Linux: the stand-in
// QStandardPaths GenericDataLocation, normally ~/.local/share; Windows: the roaming
// application-data folder (CSIDL_APPDATA). It always exists: it is created (with its parents)
// when missing. Empty when none is known or it cannot be created.
QString ApplicationDataFolder();

// "The drive part" of a folder (trailing separator ignored). Windows: the drive itself,
// "C:/Program Files/Kelo/" gives "C:", "//server/share/kelo/" gives "//server/share". Linux,
// where there are no drives, the stand-in is the install root, the parent of the folder:
// "/opt/kelo/bin/" gives "/opt/kelo"; a folder directly below "/" gives "" (the root itself;
// callers then add "/KELODATA").
QString InstallRootOf(const QString &folder);

// True when something exists at path under exactly that name (a link is not followed).
bool EntryExists(const QString &path);

// True where the file system finds names without regard to case (Windows): ResolveCaseInsensitive
// then has nothing to do.
bool FileNamesIgnoreCase();

// Appends "/" unless the text already ends in one ("" gives "/").
QString IncludeTrailingSeparator(const QString &path);

// Resolves path component by component: where a component does not exist under its exact
// name but one entry of its folder matches it without regard to case, that entry's name is
// used. Components that match nothing are kept as written, so the result can be used to
// create or report a missing file.
QString ResolveCaseInsensitive(const QString &path);

// True when path names an existing folder (symbolic links followed).
bool DirectoryExists(const QString &path);

// Creates one folder; its parent must exist. Throws platform::Exception carrying the system's
// reason ("No such file or directory", "Access is denied.", ...) when it cannot.
void CreateDirectory(const QString &path);

// Where Qt's own translation catalogues (qtbase_<language>.qm) are. Linux: the system Qt's
// translations folder (Debian's qt6-translations-l10n); Windows: "translations" beside the
// program file, where the build and the installer put them.
QString QtTranslationsFolder();

} // namespace platform
