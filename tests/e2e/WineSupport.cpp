/*
 * Helpers for running the Windows build under Wine in tests: finding and copying the build's
 * programs, mapping Wine device names to host paths through links in the prefix's dosdevices
 * folder, setting WINEPREFIX in the environment, and running a program through scripts/wine-run
 * with a time limit. DownloadOverCom5 joins them: it frees the COM5 name for the meter simulator's
 * link, waits for the simulator's WAITING, then runs the Windows program and checks its "started"
 * and "ended <count>" output.
 */
#include "WineSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace winetest {

QString WindowsBuild()
{
    return QStringLiteral(KELO_WINDOWS_BUILD);
}

bool CopyWindowsPrograms(const QString &folder)
{
    const QString bin = WindowsBuild() + QStringLiteral("/bin");
    // Searches bin and its subfolders and keeps each file's path relative to bin below folder; the
    // first failed mkpath or copy returns false and leaves the files already copied.
    QDirIterator files(bin, {QStringLiteral("*.exe"), QStringLiteral("*.dll")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString to = folder + QLatin1Char('/') + QDir(bin).relativeFilePath(from);
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to))
            return false;
    }
    return true;
}

DosDevice::DosDevice(const QString &prefix, const QString &name, const QString &target)
    : link_(prefix + QStringLiteral("/dosdevices/") + name)
{
    QDir().mkpath(prefix + QStringLiteral("/dosdevices"));
    // A link already there is removed first, because QFile::link makes no link over an existing
    // name; with an empty target the name is only freed, and DownloadOverCom5 relies on that so
    // the simulator's --link can make it.
    QFile::remove(link_);
    if (!target.isEmpty())
        made_ = QFile::link(target, link_);
}

DosDevice::~DosDevice()
{
    QFile::remove(link_);
}

QProcessEnvironment WineEnvironment(const QString &prefix)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), prefix);
    return environment;
}

Finished RunUnderWine(const QString &prefix, const QStringList &programAndArguments,
                      std::chrono::milliseconds timeout, const QProcessEnvironment &environment)
{
    QProcess process;
    QProcessEnvironment all = WineEnvironment(prefix);
    // The caller's values go in after WINEPREFIX and the system environment, so they win over
    // both.
    for (const QString &name : environment.keys())
        all.insert(name, environment.value(name));
    process.setProcessEnvironment(all);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(KELO_SOURCE_DIR "/scripts/wine-run"), programAndArguments);
    Finished result;
    result.ended = process.waitForFinished(static_cast<int>(timeout.count()));
    // A hung process is killed and ended stays false, so callers can tell a timeout from a real
    // exit.
    if (!result.ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    // A crash or kill gives -1, whatever exitCode() holds.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAll();
    return result;
}

void DownloadOverCom5(const QString &prefix, const QString &program, int count,
                      const QProcessEnvironment &environment)
{
    using namespace std::chrono_literals;
    // The simulator links its pseudo-terminal as COM5 and sends once the program opens it.
    const DosDevice com5(prefix, QStringLiteral("com5"), QString());
    QProcess meter;
    meter.start(QStringLiteral(KELO_METER_SIM), {QStringLiteral("--link"), com5.Path(), QStringLiteral("--count"),
                                                 QString::number(count), QStringLiteral("--seed"), QStringLiteral("5")});
    QByteArray meterOutput;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            meterOutput += meter.readAllStandardOutput();
            return meterOutput.contains("WAITING");
        },
        10s))
        << meterOutput.toStdString() << meter.readAllStandardError().toStdString();

    QProcess windows;
    QProcessEnvironment all = WineEnvironment(prefix);
    all.insert(QStringLiteral("KELO_QUIT_WHEN_ENDED"), QStringLiteral("1"));
    // Inserted after KELO_QUIT_WHEN_ENDED, so a caller's value for it takes its place.
    for (const QString &name : environment.keys())
        all.insert(name, environment.value(name));
    windows.setProcessEnvironment(all);
    windows.start(QStringLiteral(KELO_SOURCE_DIR "/scripts/wine-run"), {program});
    QByteArray said;
    const bool ended = testsupport::WaitUntil(
        [&] {
            said += windows.readAllStandardOutput();
            return said.contains("ended ") || windows.state() == QProcess::NotRunning;
        },
        120s);
    // The wait for "ended " can finish before the process exits, so it gets 60 s more, and output
    // that came in meanwhile is added to the log.
    const bool exited = windows.waitForFinished(60000);
    said += windows.readAllStandardOutput();
    const std::string log = said.toStdString() + windows.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << log;
    EXPECT_TRUE(said.contains("started")) << log;
    EXPECT_TRUE(said.contains("ended " + QByteArray::number(count))) << log;
    ASSERT_TRUE(exited) << log;
    EXPECT_EQ(windows.exitCode(), 0) << log;
    // The simulator's exit is not checked; the COM5 link is removed when com5 goes out of scope.
    meter.waitForFinished(10000);
}

} // namespace winetest
