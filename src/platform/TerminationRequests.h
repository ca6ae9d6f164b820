#pragma once
// Requests from outside to end the process, delivered on the thread that started watching (the
// GUI thread) as a call of the handler given to Start:
// - Linux: the termination signals SIGTERM, SIGINT and SIGHUP (the request is the signal's
//   number); the signal handler only writes to a pipe, which the thread reads.
// - Windows: the console's Ctrl+C, Ctrl+Break, close, log-off and shutdown events (the request
//   is kConsoleRequest + the event's number; the console's close, log-off and shutdown wait
//   until the process ends, as Windows lets them), and the session's end: WM_QUERYENDSESSION
//   to a hidden top-level window of the watch's own (kSessionEnding), which then allows the
//   session to end, and WM_ENDSESSION when it does end (kSessionEnded).
// One watch at a time; the previous handlers come back when it goes.

#include <QObject>

#include <functional>
#include <memory>

namespace platform {

inline constexpr int kConsoleRequest = 0x1000;
inline constexpr int kSessionEnding = 0x2000;
inline constexpr int kSessionEnded = 0x2001;

class TerminationRequests : public QObject
{
public:
    // Starts watching; throws std::system_error when the system refuses.
    static std::unique_ptr<TerminationRequests> Start(std::function<void(int request)> handler);
    ~TerminationRequests() override = default;
    TerminationRequests(const TerminationRequests &) = delete;
    TerminationRequests &operator=(const TerminationRequests &) = delete;

protected:
    TerminationRequests() = default;
};

} // namespace platform
