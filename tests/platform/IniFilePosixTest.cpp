// The settings files' POSIX side: errno values, permissions, owners, links and FIFOs. Linux
// only (tests/platform/CMakeLists.txt); the format's rules are in IniFileTest.cpp.
#include "IniFileFixture.h"

#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

using IniFilePosixTest = IniFileFixture;

} // namespace

// A failed write sets errno to the path's problem: ENOENT for a missing folder, ENOTDIR when part
// of the path is a file, and EISDIR for the folder itself.
TEST_F(IniFilePosixTest, MissingFolderFailsWithErrnoAndCreatesNothing)
{
    errno = 0;
    EXPECT_FALSE(WritePrivateProfileString("COMM", "Port", "3", path("missing/HBAPP.INI")));
    EXPECT_EQ(errno, ENOENT);
    // entries lists hidden files too, so no temporary file may be left behind either.
    EXPECT_TRUE(entries().isEmpty());

    // HBAPP.INI now exists as a regular file, so a path beneath it has a file where a folder
    // should be.
    file("x");
    errno = 0;
    EXPECT_FALSE(WritePrivateProfileString("COMM", "Port", "3", path() + "/below-a-file.ini"));
    EXPECT_EQ(errno, ENOTDIR);

    errno = 0;
    EXPECT_FALSE(WritePrivateProfileString("COMM", "Port", "3", dir_.path()));
    EXPECT_EQ(errno, EISDIR);
}

TEST_F(IniFilePosixTest, ReadOnlyFileIsLeftAlone)
{
    const QByteArray before = "[COMM]\nPort=5\n";
    const QString f = file(before);
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0444), 0);
    errno = 0;
    EXPECT_FALSE(WritePrivateProfileString("COMM", "Port", "6", f));
    EXPECT_EQ(errno, EACCES);
    // The read-only file keeps its content, and no temporary file is left next to it.
    EXPECT_EQ(ReadFileBytes(f), before);
    EXPECT_EQ(entries(), QStringList{"HBAPP.INI"});
}

TEST_F(IniFilePosixTest, WriteKeepsPermissionsAndLinks)
{
    const QString target = file("[COMM]\nPort=5\n", "real.ini");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(target, path("link.ini")));
    ASSERT_TRUE(WritePrivateProfileString("COMM", "Port", "6", path("link.ini")));
    // The write goes through the link to its target: the link stays a link, and the target keeps
    // mode 0640.
    EXPECT_TRUE(QFileInfo(path("link.ini")).isSymLink());
    EXPECT_EQ(ReadFileBytes(target), "[COMM]\nPort=6\n");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

namespace {

// Who owns what in a shared installation: the writer below is a member of the shared group.
constexpr uid_t kWriter = 65534;
// Bare ids: chown and setgroups need no entry for them in the system's user and group files.
constexpr uid_t kOtherUser = 12346;
constexpr gid_t kSharedGroup = 12345;

// Writes [COMM] Port=6 as an unprivileged member of the shared group, in a child process since
// root passes every permission check. 0 when the write succeeded, else its errno.
int WriteAsGroupMember(const QString &file)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const gid_t groups[] = {kSharedGroup};
        // The supplementary groups and the group are set first, because once setuid gives up root,
        // setgroups and setgid are no longer permitted. Exit code 255 marks a failure to drop
        // privileges.
        if (::setgroups(1, groups) != 0 || ::setgid(kSharedGroup) != 0 || ::setuid(kWriter) != 0)
            ::_exit(255);
        // Cleared, so that exit code 254 means the write failed without setting errno.
        errno = 0;
        const bool ok = WritePrivateProfileString("COMM", "Port", "6", file);
        ::_exit(ok ? 0 : (errno != 0 ? errno : 254));
    }
    int status = 0;
    // -1 when fork or waitpid fails or the child did not exit normally; otherwise the child's exit
    // code, 0 to 255.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST_F(IniFilePosixTest, ReplacementKeepsOwnerGroupAndModeAndOnlyWritesInPlaceWhenItCannot)
{
    // Each case gets its own folder and file, writes Port=6, then checks the result, owner, group,
    // mode and whether the inode changed. A member cannot give a new file another user's ownership
    // or create a file in a folder it cannot write, so those cases write in place; root can do
    // both, so its case replaces the file.
    const struct
    {
        const char *name;
        mode_t folderMode;
        gid_t folderGroup;
        uid_t fileOwner;
        gid_t fileGroup;
        mode_t fileMode;
        bool asGroupMember;   // else as this (privileged) process
        int error;            // 0: the write succeeds
        bool inPlace;         // the file keeps its inode
    } cases[] = {
        {"root writes a user's file", 0755, 0, kWriter, kSharedGroup, 0640, false, 0, false},
        {"own file in a shared folder", 02775, kSharedGroup, kWriter, kSharedGroup, 0664, true, 0, false},
        {"another member's file in a shared folder", 02775, kSharedGroup, kOtherUser, kSharedGroup, 0664, true, 0, true},
        {"writable file in a read-only folder", 0555, 0, kWriter, kWriter, 0644, true, 0, true},
        {"read-only file in a read-only folder", 0555, 0, kWriter, kWriter, 0444, true, EACCES, false},
    };
    // The child must reach the folders.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    // CRLF line endings, a value longer than the new one, and a trailing comment line.
    const QByteArray before = "[COMM]\r\nPort=12345\r\n; installed by the package\r\n";
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Folders numbered 1 to 5, one for each case.
        const QString folder = path(QString::number(++index));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString f = folder + "/HBAPP.INI";
        WriteFileBytes(f, before);
        const QByteArray name = QFile::encodeName(f);
        ASSERT_EQ(::chown(name.constData(), c.fileOwner, c.fileGroup), 0);
        ASSERT_EQ(::chmod(name.constData(), c.fileMode), 0);
        // Each folder is owned by root with the case's group; mode 02775 makes it a setgid folder
        // shared by the group.
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, c.folderGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        struct stat old {};
        // The inode before the write, compared afterwards.
        ASSERT_EQ(::stat(name.constData(), &old), 0);

        errno = 0;
        const int error = c.asGroupMember ? WriteAsGroupMember(f)
                                          : (WritePrivateProfileString("COMM", "Port", "6", f) ? 0 : errno);
        EXPECT_EQ(error, c.error);

        // The shorter value leaves no bytes of the old line behind, and no temporary file stays.
        EXPECT_EQ(ReadFileBytes(f), c.error ? before : "[COMM]\r\nPort=6\r\n; installed by the package\r\n");
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"HBAPP.INI"});
        struct stat now {};
        ASSERT_EQ(::stat(name.constData(), &now), 0);
        EXPECT_EQ(now.st_uid, c.fileOwner);
        EXPECT_EQ(now.st_gid, c.fileGroup);
        EXPECT_EQ(now.st_mode & 07777, c.fileMode);
        // An unchanged inode means the file was written in place; a failed write also leaves the
        // file as it was.
        EXPECT_EQ(now.st_ino == old.st_ino, c.inPlace || c.error);
    }
}

TEST_F(IniFilePosixTest, SomethingOtherThanAFileReadsAsMissing)
{
    // Opening a FIFO for reading blocks until a writer opens it, so the read must not open it at
    // all.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.ini")).constData(), 0600), 0);
    EXPECT_EQ(read("COMM", "Port", path("fifo.ini")), "<default>");   // returns at once
    errno = 0;
    EXPECT_FALSE(WritePrivateProfileString("COMM", "Port", "3", path("fifo.ini")));
    // Writing refuses the FIFO with EINVAL.
    EXPECT_EQ(errno, EINVAL);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.ini"));
    // A folder whose name looks like a settings file also reads as missing, giving the default.
    EXPECT_EQ(read("COMM", "Port", path("folder.ini")), "<default>");
}
