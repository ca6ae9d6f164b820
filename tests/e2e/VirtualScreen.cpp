#include "VirtualScreen.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <stdexcept>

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

namespace {

QByteArray DefaultSettings()
{
    QFile defaults(QStringLiteral(KELO_SOURCE_DIR "/data/HBAPP.INI"));
    if (!defaults.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read data/HBAPP.INI");
    return defaults.readAll();
}

} // namespace

ProgramWithMeter::ProgramWithMeter(const QString &folder, QProcessEnvironment environment, int count)
    : tree_(folder + QStringLiteral("/tree"), {QString(), DefaultSettings(), true})
{
    using namespace std::chrono_literals;
    meter_.start(QStringLiteral(KELO_METER_SIM), {QStringLiteral("--ports-dir"), tree_.PortsFolder(), QStringLiteral("--com"),
                                                  QStringLiteral("5"), QStringLiteral("--count"), QString::number(count),
                                                  QStringLiteral("--fast"), QStringLiteral("--repeat")});
    if (!testsupport::WaitUntil([&] { return QFileInfo::exists(tree_.PortsFolder() + QStringLiteral("/COM5")); }, 10s))
        throw std::runtime_error("the meter simulator made no COM5");
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/home"));
    program_.setProcessEnvironment(environment);
    program_.setProcessChannelMode(QProcess::MergedChannels);
    program_.start(tree_.Program(), {});
}

ProgramWithMeter::~ProgramWithMeter()
{
    for (QProcess *process : {&program_, &meter_}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(20000);
        }
    }
}

} // namespace e2etest
