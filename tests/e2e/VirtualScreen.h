// An X server of the test's own (Xvfb) for the real program's windows; Display() is empty when
// it did not start.
#pragma once

#include <QProcess>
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

} // namespace e2etest
