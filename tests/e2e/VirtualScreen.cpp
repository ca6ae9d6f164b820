#include "VirtualScreen.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace e2etest {

VirtualScreen::VirtualScreen()
{
    using namespace std::chrono_literals;
    // Two servers that pick a free display by themselves (-displayfd alone) can take each
    // other's socket, as can a server ending while another takes its number; a program then
    // finds no server on the number it was told. So the tests' servers start one after another
    // (a lock of their own), each on a number without a lock file or socket, beginning at a
    // place of the process's own so that a number just given up is not taken again at once.
    // The server still reports its number once it takes clients.
    const int lock = ::open("/tmp/kelo-test-xvfb.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    const int first = 90 + static_cast<int>(::getpid() % 100);
    for (int number = first; number < first + 100 && display_.isEmpty(); ++number) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
            QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            continue;
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                       QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray said;
        testsupport::WaitUntil(
            [&] {
                said += server_.readAllStandardOutput();
                return said.contains('\n') || server_.state() == QProcess::NotRunning;
            },
            20s);
        if (server_.state() == QProcess::Running && said.trimmed().toInt() == number)
            display_ = QStringLiteral(":%1").arg(number);
        else if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished(5000);
        }
        if (server_.error() == QProcess::FailedToStart)
            break;
    }
    if (lock >= 0)
        ::close(lock);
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
