// The Win32 back-end of the platform layer with real files, locks and folders, on Windows and
// under Wine. The event and the settings file's format have portable tests that run here too.

#include "platform/AppendFile.h"
#include "platform/Exception.h"
#include "platform/FileAccess.h"
#include "platform/FileInUse.h"
#include "platform/IniFile.h"
#include "platform/LockFile.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

using namespace platform;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Win32 error codes the tests expect (winerror.h, which only the back-end includes).
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;

class Win32BackEnd : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path(const QString &name) const { return dir_.path() + QLatin1Char('/') + name; }
    QStringList entries() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir_;
};

// A C runtime handle on a file with the sharing it allows others, closed on every way out.
class SharedOpen
{
public:
    SharedOpen(const QString &path, int share)
    {
        _wsopen_s(&fd_, reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                  _O_RDWR | _O_BINARY, share, _S_IREAD | _S_IWRITE);
    }
    ~SharedOpen()
    {
        if (fd_ >= 0)
            _close(fd_);
    }
    SharedOpen(const SharedOpen &) = delete;
    SharedOpen &operator=(const SharedOpen &) = delete;
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace

TEST(Win32SystemError, ReasonsAreTheSystemsTextsWithoutTheLineBreak)
{
    const QString denied = SystemErrorReason(kAccessDenied);
    EXPECT_FALSE(denied.isEmpty());
    EXPECT_FALSE(denied.endsWith(QLatin1Char('\n')) || denied.endsWith(QLatin1Char('\r'))) << denied.toStdString();
    EXPECT_NE(denied, SystemErrorReason(kFileNotFound));
    EXPECT_TRUE(IsAccessDenied(kAccessDenied));
    EXPECT_FALSE(IsAccessDenied(kFileNotFound));
    // A number the system has no text for still says which it was.
    EXPECT_EQ(SystemErrorReason(0x2000ABCD), QStringLiteral("System error %1").arg(0x2000ABCD));

    SetLastSystemError(SystemErrorKind::NotFound);
    EXPECT_EQ(LastSystemError(), kFileNotFound);

    // A std::system_error's code: the system's category holds Win32 codes, the generic one
    // errno numbers (a thread the library could not start), which are not Win32 codes.
    EXPECT_EQ(SystemErrorReason(std::error_code(kAccessDenied, std::system_category())), denied);
    const std::error_code again = std::make_error_code(std::errc::resource_unavailable_try_again);
    EXPECT_EQ(SystemErrorReason(again), QString::fromStdString(again.message()));
    EXPECT_NE(SystemErrorReason(again), SystemErrorReason(again.value()));
}

TEST(Win32Folders, TheDrivePartOfAFolder)
{
    const struct
    {
        const char *folder, *drive;
    } cases[] = {
        {"C:/Program Files/Kelo/", "C:"}, {"d:/bin", "d:"},          {"C:/", "C:"},
        {"//clinic/share/kelo/bin/", "//clinic/share"}, {"//clinic/share", "//clinic/share"},
        {"//clinic", ""},                 {"relative/bin/", ""},    {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InstallRootOf(QString::fromUtf8(c.folder)), QString::fromUtf8(c.drive)) << c.folder;
}

TEST(Win32Folders, ProgramFileAndApplicationDataComeFromTheSystem)
{
    const QString program = ProgramFilePath();
    EXPECT_FALSE(program.contains(QLatin1Char('\\'))) << program.toStdString();
    EXPECT_EQ(program.compare(QCoreApplication::applicationFilePath(), Qt::CaseInsensitive), 0)
        << program.toStdString();

    // The roaming application-data folder, which the system also names in %APPDATA%.
    const QString data = ApplicationDataFolder();
    EXPECT_TRUE(DirectoryExists(data)) << data.toStdString();
    EXPECT_EQ(data.compare(QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")), Qt::CaseInsensitive), 0)
        << data.toStdString();
}

// The reason for a folder below a missing one: tests/shell/FoldersTest.cpp, which runs here too.
TEST_F(Win32BackEnd, FoldersAreMadeOnceAndNamesIgnoreCase)
{
    CreateDirectory(path("KELODATA"));
    EXPECT_THROW(CreateDirectory(path("KELODATA")), Exception);
    EXPECT_TRUE(DirectoryExists(path("kelodata")));
    EXPECT_TRUE(EntryExists(path("KeloData")));
    EXPECT_EQ(ResolveCaseInsensitive(path("kelodata")), path("kelodata"));
    WriteFileBytes(path("file"), "x");
    EXPECT_FALSE(DirectoryExists(path("file")));
    EXPECT_FALSE(EntryExists(path("nothing")));
}

TEST_F(Win32BackEnd, LockFileHoldersSeeEachOther)
{
    const QString name = path("HB_data1.ldb");
    LockFile a;
    LockFile b;
    ASSERT_FALSE(a.Open(name, false));
    EXPECT_EQ(a.Error(), kFileNotFound);
    ASSERT_TRUE(a.Open(name, true));
    ASSERT_TRUE(b.Open(name, false));

    EXPECT_EQ(a.TryLockShared(), LockFile::Result::Locked);
    EXPECT_EQ(b.TryLockShared(), LockFile::Result::Locked);
    // The first byte is independent of the locks on the whole file.
    EXPECT_EQ(a.TryLockOwnerByte(), LockFile::Result::Locked);
    EXPECT_EQ(b.TryLockOwnerByte(), LockFile::Result::Busy);

    EXPECT_FALSE(a.DeleteIfUnheld(name));
    EXPECT_TRUE(QFileInfo::exists(name));
    // The refused upgrade left a without its shared lock: b may now have the file to itself,
    // and a cannot come back in meanwhile.
    EXPECT_EQ(b.TryLockExclusive(), LockFile::Result::Locked);
    EXPECT_EQ(a.TryLockShared(), LockFile::Result::Busy);
    b.Close();
    EXPECT_TRUE(a.IsSameFileAs(name));
    EXPECT_TRUE(a.DeleteIfUnheld(name));
    a.Close();
    EXPECT_FALSE(QFileInfo::exists(name));

    // A new file under the old name is another file.
    ASSERT_TRUE(a.Open(name, true));
    WriteFileBytes(path("other.ldb"), "");
    EXPECT_FALSE(a.IsSameFileAs(path("other.ldb")));
    a.Close();
    EXPECT_TRUE(DeleteLockFileIfUnheld(name));
    EXPECT_FALSE(DeleteLockFileIfUnheld(name));
}

TEST_F(Win32BackEnd, AppendingAddsBytesAndRefusesAHeldFile)
{
    const QString log = path("HB.dbg");
    ASSERT_FALSE(AppendExclusively(log, "one\r\n"));
    ASSERT_FALSE(AppendExclusively(log, "two\r\n"));
    EXPECT_EQ(ReadFileBytes(log), "one\r\ntwo\r\n");

    {
        LockFile holder;
        ASSERT_TRUE(holder.Open(log, false));
        ASSERT_EQ(holder.TryLockShared(), LockFile::Result::Locked);
        const std::optional<AppendFailure> failure = AppendExclusively(log, "three\r\n");
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->opening);
        EXPECT_EQ(failure->reason, QStringLiteral("The file is in use by another program."));
    }
    const std::optional<AppendFailure> folder = AppendExclusively(dir_.path(), "x");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->opening);
    EXPECT_EQ(folder->reason, SystemErrorReason(kAccessDenied));
    EXPECT_EQ(ReadFileBytes(log), "one\r\ntwo\r\n");
}

TEST_F(Win32BackEnd, FileInUseMeansNoExclusiveReadAndWrite)
{
    const QString file = path("results.xls");
    WriteFileBytes(file, "x");
    EXPECT_FALSE(IsFileInUse(file));
    EXPECT_FALSE(IsFileInUse(path("missing.xls")));
    EXPECT_FALSE(IsFileInUse(dir_.path()));
    {
        // A reader that lets everyone else in still keeps the file from being exclusive.
        const SharedOpen reader(file, _SH_DENYNO);
        ASSERT_TRUE(reader.isOpen());
        EXPECT_TRUE(IsFileInUse(file));
    }
    EXPECT_FALSE(IsFileInUse(file));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner));   // the read-only attribute
    EXPECT_TRUE(IsFileInUse(file));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(IsFileInUse(file));
}

TEST_F(Win32BackEnd, AccessProblemsNameTheFirstPathThatCannotBeUsed)
{
    const QString database = path("HB_data1.dat");
    WriteFileBytes(database, "x");
    EXPECT_TRUE(FindAccessProblem({{dir_.path(), true}, {database, true}, {path("missing"), true}}).path.isEmpty());
    ASSERT_TRUE(QFile::setPermissions(database, QFile::ReadOwner));
    const AccessProblem problem = FindAccessProblem({{dir_.path(), true}, {database, true}});
    EXPECT_EQ(problem.path, database);
    EXPECT_TRUE(FindAccessProblem({{database, false}}).path.isEmpty());
    ASSERT_TRUE(QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(CurrentUserName().isEmpty());
}

TEST_F(Win32BackEnd, SettingsAreReplacedWholeOrNotAtAll)
{
    const QString ini = path("HBAPP.INI");
    WriteFileBytes(ini, "[COMM]\r\nPort=5\r\n");
    ASSERT_TRUE(WritePrivateProfileString("COMM", "Port", "6", ini));

    const struct
    {
        const char *what;
        QString file;
        int error;
    } refused[] = {
        {"missing folder", path("missing/HBAPP.INI"), kPathNotFound},
        {"a folder", dir_.path(), kAccessDenied},
    };
    for (const auto &r : refused) {
        SetLastSystemError(SystemErrorKind::InvalidArgument);
        EXPECT_FALSE(WritePrivateProfileString("COMM", "Port", "7", r.file)) << r.what;
        EXPECT_EQ(LastSystemError(), r.error) << r.what;
    }

    // Read-only: refused and untouched, although the folder would take a replacement.
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner));
    EXPECT_FALSE(WritePrivateProfileString("COMM", "Port", "7", ini));
    EXPECT_EQ(LastSystemError(), kAccessDenied);
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));

    {
        // A reader that does not let the file be deleted or renamed keeps the old content.
        const SharedOpen reader(ini, _SH_DENYWR);
        ASSERT_TRUE(reader.isOpen());
        EXPECT_FALSE(WritePrivateProfileString("COMM", "Port", "8", ini));
    }
    EXPECT_EQ(ReadFileBytes(ini), "[COMM]\r\nPort=6\r\n");
    EXPECT_EQ(entries(), QStringList{"HBAPP.INI"});   // no temporary file left behind
}
