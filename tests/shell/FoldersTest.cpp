#include "shell/Folders.h"
#include "shell/Settings.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ScriptedDialogs;
using testsupport::WriteFileBytes;

namespace {

class FoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        ASSERT_TRUE(QDir(tmp_.path()).mkpath("root/bin"));
        ASSERT_TRUE(QDir(tmp_.path()).mkpath("root/KELODATA"));
        ASSERT_TRUE(QDir(tmp_.path()).mkpath("share"));
        WriteFileBytes(root() + "/KELODATA/HBAPP.INI", "[LANGUAGE]\nLanguageID=1031\n[COMM]\nPort=7\n");
        GlobalOption = TGlobalOption();
    }
    void TearDown() override
    {
        ExePath = saved_[0];
        AppDataPath = saved_[1];
        DataPath = saved_[2];
    }

    QString root() const { return tmp_.path() + "/root"; }
    // The system's own reasons for a folder that cannot be made because a folder on its path
    // is missing, or is a file. Windows says both with ERROR_PATH_NOT_FOUND.
#ifdef _WIN32
    static QString MissingFolderReason() { return platform::SystemErrorReason(3); }
    static QString FileInPathReason() { return platform::SystemErrorReason(3); }
#else
    static QString MissingFolderReason() { return "No such file or directory"; }
    static QString FileInPathReason() { return "Not a directory"; }
#endif
    QString share() const { return tmp_.path() + "/share"; }
    QString program() const { return root() + "/bin/KELO_HB_METER"; }

    QTemporaryDir tmp_;
    ScriptedDialogs dialogs_;
    const QString saved_[3] = {ExePath, AppDataPath, DataPath};
};

} // namespace

#ifndef _WIN32
// The install root stands in for the drive on Linux only; Windows uses the drive
// (ProgramOnADriveUsesTheDrivesDataFolder).
TEST_F(FoldersTest, ProgramUnderBinUsesTheInstallRootForData)
{
    SetupFolders(program(), share());
    EXPECT_EQ(ExePath, root() + "/bin/");
    EXPECT_EQ(AppDataPath, share() + "/KELODATA/");
    EXPECT_EQ(DataPath, root() + "/KELODATA");
    EXPECT_TRUE(dialogs_.boxes.empty());
    // SetupFolders ends by reading the settings from DataPath.
    EXPECT_EQ(GlobalOption.LanguageID, 1031);
    EXPECT_EQ(GlobalOption.MeterSet.CommPort, 7);
    EXPECT_EQ(SettingsFilePath(), root() + "/KELODATA/HBAPP.INI");
}
#endif

TEST_F(FoldersTest, ProgramOnADriveUsesTheDrivesDataFolder)
{
    // The drive need not exist: the folders are computed, and the settings of a missing file
    // are the defaults.
    SetupFolders("Q:/Clinic/Kelo/bin/KELO_HB_METER.exe", share());
    EXPECT_EQ(ExePath, "Q:/Clinic/Kelo/bin/");
    EXPECT_EQ(AppDataPath, share() + "/KELODATA/");
#ifdef _WIN32
    EXPECT_EQ(DataPath, "Q:/KELODATA");
    EXPECT_EQ(GlobalOption.MeterSet.CommPort, 5);
#else
    // A drive letter means nothing on Linux: the install root stands in for it.
    EXPECT_EQ(DataPath, "Q:/Clinic/Kelo/KELODATA");
#endif
}

TEST_F(FoldersTest, ProgramDirectlyBelowTheRoot)
{
    SetupFolders("/KELO_HB_METER", share());
    EXPECT_EQ(ExePath, "/");
    EXPECT_EQ(DataPath, "/KELODATA");
    EXPECT_EQ(AppDataPath, share() + "/KELODATA/");

    SetupFolders("/bin/KELO_HB_METER", share());
    EXPECT_EQ(ExePath, "/bin/");
    EXPECT_EQ(DataPath, "/KELODATA");
}

TEST_F(FoldersTest, NoApplicationDataFolderFallsBackToTheProgramFolder)
{
    for (const QString &none : {QString(), QString("   ")}) {
        SetupFolders(program(), none);
        EXPECT_EQ(AppDataPath, root() + "/bin/KELODATA/");
        EXPECT_TRUE(QFileInfo(root() + "/bin/KELODATA").isDir());
    }
    EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(FoldersTest, FirstStartCreatesTheLogFolderLaterStartsCreateNothing)
{
    ASSERT_FALSE(QFileInfo::exists(share() + "/KELODATA"));
    SetupFolders(program(), share());
    ASSERT_TRUE(QFileInfo(share() + "/KELODATA").isDir());
    WriteFileBytes(share() + "/KELODATA/HB.dbg", "log");
    const QStringList before = QDir(share()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    SetupFolders(program(), share());
    EXPECT_EQ(QDir(share()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    EXPECT_EQ(testsupport::ReadFileBytes(share() + "/KELODATA/HB.dbg"), "log");
    EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(FoldersTest, LogFolderInAnotherCaseIsTheSameFolder)
{
    ASSERT_TRUE(QDir(share()).mkdir("KeloData"));
    SetupFolders(program(), share());
    // Windows finds the folder under any spelling; Linux takes the spelling on disk.
    EXPECT_EQ(AppDataPath, share() + (platform::FileNamesIgnoreCase() ? "/KELODATA/" : "/KeloData/"));
    EXPECT_EQ(QDir(share()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"KeloData"});
}

TEST_F(FoldersTest, UncreatableLogFolderIsReportedAndStartUpGoesOn)
{
    // The application-data "folder" is a file, so nothing can be created below it.
    WriteFileBytes(tmp_.path() + "/plain-file", "x");
    SetupFolders(program(), tmp_.path() + "/plain-file");
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text,
              "Error in create folder " + tmp_.path() + "/plain-file/KELODATA\r\n" + FileInPathReason());
    EXPECT_EQ(dialogs_.boxes[0].caption, "Warning");
    EXPECT_EQ(dialogs_.boxes[0].style, 0u);
    // The settings are still read from where they were installed. (On Windows that is the
    // drive's KELODATA, which the test does not own: only the folder is checked there.)
#ifdef _WIN32
    EXPECT_EQ(DataPath, platform::InstallRootOf(root()) + "/KELODATA");
#else
    EXPECT_EQ(DataPath, root() + "/KELODATA");
    EXPECT_EQ(GlobalOption.LanguageID, 1031);
#endif
}

TEST_F(FoldersTest, MissingApplicationDataFolderIsNotCreatedWithParents)
{
    SetupFolders(program(), tmp_.path() + "/gone");
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text,
              "Error in create folder " + tmp_.path() + "/gone/KELODATA\r\n" + MissingFolderReason());
    EXPECT_FALSE(QFileInfo::exists(tmp_.path() + "/gone"));
#ifndef _WIN32
    EXPECT_EQ(GlobalOption.MeterSet.CommPort, 7);   // read from the install root, as above
#endif
}

TEST_F(FoldersTest, SpecialFolderOtherThanApplicationDataLeavesThePathAlone)
{
    QString path = "unchanged";
    GetSpecialFolder(5, path);
    EXPECT_EQ(path, "unchanged");
}
