// An X server of the test's own (Xvfb) for the real program's windows; Display() is empty when
// it did not start.
#pragma once

#include "support/install/InstallTree.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace e2etest {

class VirtualScreen
{
public:
    VirtualScreen();
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen &) = delete;
    VirtualScreen &operator=(const VirtualScreen &) = delete;

    const QString &Display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

// The real program on a screen, fed by the meter simulator: an install tree in folder/tree (the
// build's program, the default settings, which name COM5), meter-sim linked as its COM5 and
// sending count records at full speed each time the port is opened, and the program started
// with environment plus the X11 platform and a log folder of its own. Both end with it.
class ProgramWithMeter
{
public:
    ProgramWithMeter(const QString &folder, QProcessEnvironment environment, int count);
    ~ProgramWithMeter();
    ProgramWithMeter(const ProgramWithMeter &) = delete;
    ProgramWithMeter &operator=(const ProgramWithMeter &) = delete;

    const testsupport::InstallTree &Tree() const { return tree_; }
    QProcess &Program() { return program_; }

private:
    testsupport::InstallTree tree_;
    QProcess meter_;
    QProcess program_;
};

} // namespace e2etest
