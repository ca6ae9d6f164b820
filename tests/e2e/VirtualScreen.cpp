#include "VirtualScreen.h"

#include "support/TestSupport.h"

#include <chrono>

namespace e2etest {

VirtualScreen::VirtualScreen()
{
    using namespace std::chrono_literals;
    // The server picks a free display and writes its number on the descriptor given.
    server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp")});
    QByteArray said;
    testsupport::WaitUntil(
        [&] {
            said += server_.readAllStandardOutput();
            return said.contains('\n') || server_.state() == QProcess::NotRunning;
        },
        20s);
    bool number = false;
    said.trimmed().toInt(&number);
    if (number)
        display_ = QStringLiteral(":") + QString::fromLatin1(said.trimmed());
}

VirtualScreen::~VirtualScreen()
{
    server_.terminate();
    server_.waitForFinished(5000);
}

} // namespace e2etest
