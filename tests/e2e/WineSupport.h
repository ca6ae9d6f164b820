// Running the Windows build's programs under Wine from the Linux tests: a link in a Wine
// prefix's dosdevices folder (a drive or a COM port) for a test's time, and a program run to
// its end through scripts/wine-run.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

namespace winetest {

// The windows preset's build folder (KELO_WINDOWS_BUILD).
QString WindowsBuild();

// Copies the Windows build's programs, DLLs and plugin folders (not the language folders) from
// <build>/bin into folder.
bool CopyWindowsPrograms(const QString &folder);

// <prefix>/dosdevices/<name> -> target while this lives; an empty target only clears the name
// (for a link another program makes, as the meter simulator does).
class DosDevice
{
public:
    DosDevice(const QString &prefix, const QString &name, const QString &target);
    ~DosDevice();
    DosDevice(const DosDevice &) = delete;
    DosDevice &operator=(const DosDevice &) = delete;

    bool Made() const { return made_; }
    const QString &Path() const { return link_; }

private:
    QString link_;
    bool made_ = false;
};

struct Finished
{
    bool ended = false;   // false: still running after the timeout (it is then killed)
    int exitCode = -1;
    QByteArray output;    // standard output and error
};

// The environment scripts/wine-run needs for prefix, on top of this process's.
QProcessEnvironment WineEnvironment(const QString &prefix);

// Runs program (a Windows path or a Linux path to an .exe) with arguments under Wine.
Finished RunUnderWine(const QString &prefix, const QStringList &programAndArguments,
                      std::chrono::milliseconds timeout,
                      const QProcessEnvironment &environment = QProcessEnvironment());

// The meter simulator sends count records through <prefix>/dosdevices/com5 while program, the
// Windows build's Start-pressing driver (tests/program/driver), downloads them and ends: it
// must say "started" and "ended <count>" and exit with 0 (checked here, with gtest).
void DownloadOverCom5(const QString &prefix, const QString &program, int count,
                      const QProcessEnvironment &environment = QProcessEnvironment());

} // namespace winetest
