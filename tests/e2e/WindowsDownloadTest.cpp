// The Windows build's program under Wine, downloading from the Linux meter simulator through
// Wine's COM5 (a link in the prefix's dosdevices folder to the simulator's pseudo-terminal);
// then this Linux build opens the database file the Windows program wrote and reads the rows.
// The Windows program is the Start-pressing driver (tests/program/driver), which ends once the
// transfer is over. Needs the windows preset built (scripts/test builds it before this runs).

#include "ProgramFixture.h"

#include "support/Prerequisites.h"
#include "support/TestSupport.h"
#include "support/install/InstallTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

const QString kWindowsBuild = QStringLiteral(KELO_WINDOWS_BUILD);
const QString kPrefix = kWindowsBuild + QStringLiteral("/wineprefix");

// Copies the Windows build's programs, DLLs and plugin folders (not the language folders, which
// the tree already has) from <build>/bin into folder.
bool CopyWindowsPrograms(const QString &folder)
{
    const QString bin = kWindowsBuild + QStringLiteral("/bin");
    QDirIterator files(bin, {QStringLiteral("*.exe"), QStringLiteral("*.dll")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString relative = QDir(bin).relativeFilePath(from);
        if (!QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + relative).path())
            || !QFile::copy(from, folder + QLatin1Char('/') + relative))
            return false;
    }
    return true;
}

// A link in the Wine prefix's dosdevices folder (a drive or a COM port) for the test's time.
class DosDevice
{
public:
    DosDevice(const QString &name, const QString &target) : link_(kPrefix + QStringLiteral("/dosdevices/") + name)
    {
        QDir().mkpath(kPrefix + QStringLiteral("/dosdevices"));
        QFile::remove(link_);
        if (!target.isEmpty())
            made_ = QFile::link(target, link_);
    }
    ~DosDevice() { QFile::remove(link_); }
    bool Made() const { return made_; }
    const QString &Path() const { return link_; }

private:
    QString link_;
    bool made_ = false;
};

TEST(WindowsBuild, DownloadUnderWineIsStoredAndTheLinuxBuildReadsTheRows)
{
    const QString program = kWindowsBuild + QStringLiteral("/bin/program_press_start.exe");
    KELO_REQUIRE_INSTALLED(QFileInfo::exists(program) ? QString()
                                                      : program + QStringLiteral(" is missing: build the windows preset "
                                                                                 "(scripts/test does)"));
    KELO_REQUIRE_INSTALLED(testsupport::MissingProgram(QStringLiteral("/usr/lib/wine/wine64")));

    // The installation on its own drive K:, so that the program's data folder (its drive's
    // \KELODATA) is the tree's; the settings name COM5.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QFile defaults(QStringLiteral(KELO_SOURCE_DIR "/data/HBAPP.INI"));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    QByteArray settings = defaults.readAll();
    ASSERT_TRUE(settings.contains("\nPort=5"));
    testsupport::InstallTree tree(tmp.path() + QStringLiteral("/drive"),
                                  {QStringLiteral("-"), settings, /*languages*/ true});
    ASSERT_TRUE(CopyWindowsPrograms(tree.Root() + QStringLiteral("/bin")));
    const DosDevice drive(QStringLiteral("k:"), tree.Root());
    ASSERT_TRUE(drive.Made());

    // The simulator links its pseudo-terminal as COM5 and sends once the program opens it.
    const DosDevice com5(QStringLiteral("com5"), QString());
    QProcess meter;
    meter.start(QStringLiteral(KELO_METER_SIM), {QStringLiteral("--link"), com5.Path(), QStringLiteral("--count"),
                                                 QStringLiteral("12"), QStringLiteral("--seed"), QStringLiteral("5")});
    QByteArray meterOutput;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            meterOutput += meter.readAllStandardOutput();
            return meterOutput.contains("WAITING");
        },
        10s))
        << meterOutput.toStdString() << meter.readAllStandardError().toStdString();

    QProcess windows;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), kPrefix);
    environment.insert(QStringLiteral("KELO_QUIT_WHEN_ENDED"), QStringLiteral("1"));
    windows.setProcessEnvironment(environment);
    windows.start(QStringLiteral(KELO_SOURCE_DIR "/scripts/wine-run"),
                  {QStringLiteral("K:\\bin\\program_press_start.exe")});
    QByteArray said;
    const bool ended = testsupport::WaitUntil(
        [&] {
            said += windows.readAllStandardOutput();
            return said.contains("ended ") || windows.state() == QProcess::NotRunning;
        },
        120s);
    const bool exited = windows.waitForFinished(60000);
    said += windows.readAllStandardOutput();
    const std::string log = said.toStdString() + windows.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << log;
    EXPECT_TRUE(said.contains("started")) << log;
    EXPECT_TRUE(said.contains("ended 12")) << log;
    ASSERT_TRUE(exited) << log;
    EXPECT_EQ(windows.exitCode(), 0) << log;
    meter.waitForFinished(10000);

    // The Linux build reads the file the Windows program wrote, with the same key.
    QStringList expected;
    for (int id = 1; id <= 12; ++id)
        expected << QString::number(id);
    EXPECT_EQ(uitest::StoredRecIDs(tree.Database()), expected);
}

} // namespace
