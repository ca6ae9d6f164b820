// The Windows installer (the windows build's target setup) under Wine, each test in a Wine
// prefix of its own: a silent installation checked file by file; the installed program holding
// its database while setup refuses to replace it; a download into the installed data folder; an
// upgrade to a later version that keeps the rows and the settings; an uninstallation that keeps
// them too. And setup's refusals (a full drive, a read-only data folder), which change nothing.

#include "ProgramFixture.h"
#include "WineSupport.h"

#include "support/Prerequisites.h"
#include "support/SmallFileSystem.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace {

using namespace std::chrono_literals;
using winetest::RunUnderWine;

const QString kSetup = winetest::WindowsBuild() + QStringLiteral("/package/KELO_HB_METER-" KELO_VERSION "-setup.exe");
const QString kStage = winetest::WindowsBuild() + QStringLiteral("/package/stage/program");
const QString kProduct = QStringLiteral("Pellion Hb Data Transfer");
const QString kUninstallKey = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KELO_HB_METER");
const QString kProgramFolder = QStringLiteral("C:\\Program Files\\KELO\\Pellion Hb");

// Setup's exit codes (packaging/windows/KELO_HB_METER.nsi).
constexpr int kNoRoom = 3;
constexpr int kDataNotWritable = 4;
constexpr int kProgramRunning = 5;

// Relative path -> size of every file below folder.
std::map<QString, qint64> FilesBelow(const QString &folder)
{
    std::map<QString, qint64> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files[QDir(folder).relativeFilePath(it.filePath())] = it.fileInfo().size();
    }
    return files;
}

QByteArray Digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

QStringList IdsUpTo(int last)
{
    QStringList ids;
    for (int id = 1; id <= last; ++id)
        ids << QString::number(id);
    return ids;
}

class WindowsInstaller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KELO_REQUIRE_INSTALLED(testsupport::MissingProgram(QStringLiteral("/usr/lib/wine/wine64")));
        KELO_REQUIRE_INSTALLED(QFileInfo::exists(kSetup) ? QString()
                                                         : kSetup + QStringLiteral(" is missing: build the windows "
                                                                                   "preset's target setup (scripts/test does)"));
        ASSERT_TRUE(tmp_.isValid());
    }
    void TearDown() override
    {
        // The prefix's Wine server and whatever still runs in it.
        QProcess server;
        server.setProcessEnvironment(winetest::WineEnvironment(Prefix()));
        server.start(QStringLiteral("/usr/lib/wine/wineserver"), {QStringLiteral("-k")});
        server.waitForFinished(30000);
    }

    QString Prefix() const { return tmp_.filePath(QStringLiteral("prefix")); }
    QString DriveC(const QString &path) const { return Prefix() + QStringLiteral("/drive_c/") + path; }
    QString InstalledFolder() const { return DriveC(QStringLiteral("Program Files/KELO/Pellion Hb")); }
    QString DataFolder() const { return DriveC(QStringLiteral("KELODATA")); }

    winetest::Finished Wine(const QStringList &command, std::chrono::milliseconds timeout = 120s) const
    {
        return RunUnderWine(Prefix(), command, timeout);
    }

    // A value of the uninstall entry, empty when it or the entry is missing.
    QString UninstallValue(const QString &name) const
    {
        const winetest::Finished query = Wine({QStringLiteral("reg"), QStringLiteral("query"), kUninstallKey,
                                               QStringLiteral("/v"), name});
        for (const QString &line : QString::fromLocal8Bit(query.output).split(QLatin1Char('\n'))) {
            const QStringList fields = line.trimmed().split(QStringLiteral("    "));
            if (fields.size() == 3 && fields[0] == name)
                return fields[2].trimmed();
        }
        return {};
    }

    QTemporaryDir tmp_;
};

// The installed program and the setups run with Wine's window system (its null driver here):
// the installation has the Windows platform plugin only.
QProcessEnvironment WindowsPlatform()
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("WINEQT_QPA_PLATFORM"), QStringLiteral("windows"));
    return environment;
}

TEST_F(WindowsInstaller, InstallsRunsDownloadsUpgradesAndUninstallsKeepingTheResults)
{
    // A silent installation in German lays down the staged program folder and the data folder.
    const winetest::Finished install = Wine({kSetup, QStringLiteral("/S"), QStringLiteral("/LANG=1031")});
    ASSERT_TRUE(install.ended && install.exitCode == 0) << install.exitCode << install.output.toStdString();
    std::map<QString, qint64> expected = FilesBelow(kStage);
    std::map<QString, qint64> installed = FilesBelow(InstalledFolder());
    ASSERT_EQ(installed.erase(QStringLiteral("Uninstall.exe")), 1u);
    EXPECT_EQ(installed, expected);
    QFile settings(DataFolder() + QStringLiteral("/HBAPP.INI"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray settingsText = settings.readAll();
    settings.close();
    EXPECT_TRUE(settingsText.contains("LanguageID=1031")) << settingsText.toStdString();
    EXPECT_TRUE(settingsText.contains("Port=5")) << settingsText.toStdString();
    EXPECT_EQ(Digest(DataFolder() + QStringLiteral("/data/HB_data1.dat")),
              Digest(winetest::WindowsBuild() + QStringLiteral("/package/stage/data/HB_data1.dat")));
    const QString startMenuEntry =
        DriveC(QStringLiteral("ProgramData/Microsoft/Windows/Start Menu/Programs/") + kProduct + QStringLiteral(".lnk"));
    const QString desktopShortcut = DriveC(QStringLiteral("users/Public/Desktop/") + kProduct + QStringLiteral(".lnk"));
    EXPECT_TRUE(QFileInfo::exists(startMenuEntry));
    EXPECT_TRUE(QFileInfo::exists(desktopShortcut));
    EXPECT_EQ(UninstallValue(QStringLiteral("DisplayName")), kProduct);
    EXPECT_EQ(UninstallValue(QStringLiteral("DisplayVersion")), QStringLiteral(KELO_VERSION));
    EXPECT_EQ(UninstallValue(QStringLiteral("Publisher")), QStringLiteral("KELO"));
    EXPECT_EQ(UninstallValue(QStringLiteral("DisplayIcon")),
              QLatin1Char('"') + kProgramFolder + QStringLiteral("\\KELO_HB_METER.exe\",0"));
    EXPECT_NE(UninstallValue(QStringLiteral("EstimatedSize")).toUInt(nullptr, 16), 0u);

    // The installed program comes up and opens the installed database; setup then refuses to
    // replace it and changes nothing.
    {
        QProcess program;
        program.setProcessEnvironment([&] {
            QProcessEnvironment environment = winetest::WineEnvironment(Prefix());
            environment.insert(WindowsPlatform());
            return environment;
        }());
        program.start(QStringLiteral(KELO_SOURCE_DIR "/scripts/wine-run"),
                      {kProgramFolder + QStringLiteral("\\KELO_HB_METER.exe")});
        const bool holdsDatabase = testsupport::WaitUntil(
            [&] { return QFileInfo::exists(DataFolder() + QStringLiteral("/data/HB_data1.ldb")); }, 60s);
        const winetest::Finished refused = Wine({kSetup, QStringLiteral("/S")});
        Wine({QStringLiteral("taskkill"), QStringLiteral("/F"), QStringLiteral("/IM"), QStringLiteral("KELO_HB_METER.exe")});
        program.waitForFinished(30000);
        ASSERT_TRUE(holdsDatabase) << program.readAll().toStdString();
        EXPECT_EQ(refused.exitCode, kProgramRunning) << refused.output.toStdString();
    }

    // A download through COM5 into the installed data folder, by the Start-pressing driver
    // placed beside the installed program for the test's time.
    const QString driver = InstalledFolder() + QStringLiteral("/program_press_start.exe");
    ASSERT_TRUE(QFile::copy(winetest::WindowsBuild() + QStringLiteral("/bin/program_press_start.exe"), driver));
    ASSERT_NO_FATAL_FAILURE(winetest::DownloadOverCom5(
        Prefix(), kProgramFolder + QStringLiteral("\\program_press_start.exe"), 12, WindowsPlatform()));
    ASSERT_TRUE(QFile::remove(driver));
    const QString database = DataFolder() + QStringLiteral("/data/HB_data1.dat");
    ASSERT_EQ(uitest::StoredRecIDs(database), IdsUpTo(12));

    // The clinic's own setting, which no later setup may change.
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(QByteArray(settingsText).replace("Port=5", "Port=7"));
    settings.close();
    const QByteArray settingsDigest = Digest(settings.fileName());
    const QByteArray databaseDigest = Digest(database);

    // An upgrade to a later version replaces the program and keeps the data folder as it was.
    const QString later = tmp_.filePath(QStringLiteral("later-setup.exe"));
    QProcess pack;
    pack.setProcessChannelMode(QProcess::MergedChannels);
    pack.start(winetest::WindowsBuild() + QStringLiteral("/package/make-setup"), {QStringLiteral("99.1.0"), later});
    ASSERT_TRUE(pack.waitForFinished(300000) && pack.exitCode() == 0) << pack.readAll().toStdString();
    const winetest::Finished upgrade = Wine({later, QStringLiteral("/S")});
    ASSERT_TRUE(upgrade.ended && upgrade.exitCode == 0) << upgrade.exitCode << upgrade.output.toStdString();
    EXPECT_EQ(UninstallValue(QStringLiteral("DisplayVersion")), QStringLiteral("99.1.0"));
    EXPECT_EQ(Digest(settings.fileName()), settingsDigest);
    EXPECT_EQ(Digest(database), databaseDigest);

    // Uninstalling removes the program, its shortcuts and its entry, and keeps the results. (The
    // uninstaller runs from a copy of itself and ends before that copy does.)
    const winetest::Finished uninstall = Wine({kProgramFolder + QStringLiteral("\\Uninstall.exe"), QStringLiteral("/S")});
    ASSERT_TRUE(uninstall.ended && uninstall.exitCode == 0) << uninstall.output.toStdString();
    const QString publisherFolder = DriveC(QStringLiteral("Program Files/KELO"));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !QFileInfo::exists(publisherFolder); }, 60s))
        << QDir(InstalledFolder()).entryList().join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(startMenuEntry));
    EXPECT_FALSE(QFileInfo::exists(desktopShortcut));
    EXPECT_TRUE(UninstallValue(QStringLiteral("DisplayName")).isEmpty());
    EXPECT_EQ(Digest(settings.fileName()), settingsDigest);
    EXPECT_EQ(Digest(database), databaseDigest);
    EXPECT_EQ(uitest::StoredRecIDs(database), IdsUpTo(12));
}

// A drive too small for the program, and a data folder that exists but cannot be written: setup
// ends with its exit code and the drive holds what it held before.
struct Refusal
{
    const char *name;
    const char *mountBelowDrive;   // the folder below the drive's root the small file system covers
    testsupport::SmallFileSystem::Access access;
    int exitCode;
};

void PrintTo(const Refusal &refusal, std::ostream *out)
{
    *out << refusal.name;
}

class WindowsInstallerRefusal : public WindowsInstaller, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(WindowsInstallerRefusal, EndsWithItsCodeAndChangesNothing)
{
    const Refusal &refusal = GetParam();
    // The prefix first: Wine makes drive C: only in a prefix it makes from nothing.
    ASSERT_EQ(Wine({QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("exit")}).exitCode, 0);
    const QString drive = tmp_.filePath(QStringLiteral("drive"));
    const QString covered = drive + QLatin1Char('/') + QLatin1String(refusal.mountBelowDrive);
    ASSERT_TRUE(QDir().mkpath(covered));
    testsupport::SmallFileSystem small(covered, QStringLiteral("4m"), refusal.access);
    if (!small.Mounted())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const winetest::DosDevice letter(Prefix(), QStringLiteral("x:"), drive);
    ASSERT_TRUE(letter.Made());
    const std::map<QString, qint64> before = FilesBelow(drive);
    const QStringList foldersBefore = QDir(drive).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const winetest::Finished setup = Wine({kSetup, QStringLiteral("/S"), QStringLiteral("/D=X:\\Pellion")});
    EXPECT_TRUE(setup.ended);
    EXPECT_EQ(setup.exitCode, refusal.exitCode) << setup.output.toStdString();
    EXPECT_EQ(FilesBelow(drive), before);
    EXPECT_EQ(QDir(drive).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), foldersBefore);
    EXPECT_TRUE(UninstallValue(QStringLiteral("DisplayName")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Setup, WindowsInstallerRefusal,
    ::testing::Values(Refusal{"FullDrive", "", testsupport::SmallFileSystem::Access::ReadWrite, kNoRoom},
                      Refusal{"ReadOnlyDataFolder", "KELODATA", testsupport::SmallFileSystem::Access::ReadOnly,
                              kDataNotWritable}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

} // namespace
