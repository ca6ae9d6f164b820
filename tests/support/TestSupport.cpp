/*
 * Gives tests deadline-bound waits on a condition, a timed pump of the Qt event loop, whole-file
 * reads and writes that throw std::runtime_error on failure, and thread-sanitizer settings for
 * child processes. WaitUntil and WaitWithoutEvents share one polling loop and differ only in
 * whether queued events are handled between checks.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <stdexcept>

namespace testsupport {

namespace {

// Polls condition until it holds or timeout has passed, handling the thread's events between
// polls when asked to.
bool Poll(const std::function<bool()> &condition, std::chrono::milliseconds timeout, bool handleEvents)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // After the deadline the condition is checked once more, so a condition that came true
        // during the last sleep still counts as success.
        if (timer.elapsed() >= timeout.count())
            return condition();
        if (handleEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The 1 ms sleep keeps the loop from spinning a core while nothing changes.
        QThread::msleep(1);
    }
    return true;
}

} // namespace

bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    return Poll(condition, timeout, true);
}

bool WaitWithoutEvents(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    return Poll(condition, timeout, false);
}

void ProcessEventsFor(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    // There is no early exit: the loop runs for the whole duration, and a duration of zero or less
    // handles no events at all.
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

QByteArray ReadFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate drops longer old content, and a short write is treated like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void AddChildSanitizerOptions(QProcessEnvironment &environment, const QString &folder)
{
#if defined(__SANITIZE_THREAD__)
    // The suppression file is rewritten on every call, replacing one left in the same folder.
    const QString suppressions = folder + QStringLiteral("/tsan.supp");
    WriteFileBytes(suppressions, "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n");
    // insert replaces any TSAN_OPTIONS already in environment.
    environment.insert(QStringLiteral("TSAN_OPTIONS"), QStringLiteral("second_deadlock_stack=1 suppressions=") + suppressions);
#else
    (void)environment;
    (void)folder;
#endif
}

} // namespace testsupport
