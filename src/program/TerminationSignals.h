#pragma once
// Ends the message loop cleanly when the process is asked to stop from outside (the requests
// of platform/TerminationRequests.h: SIGTERM, SIGINT, SIGHUP on Linux; the console's events
// and the session's end on Windows): the GUI thread quits the application's event loop. From
// then on no dialog is shown or answered (platform::EndDialogs), so an open question ends with
// its negative answer. One instance at a time; GUI thread.

#include <QObject>

#include <memory>

namespace platform {
class TerminationRequests;
}

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Starts watching; throws std::system_error when that cannot be done.
    explicit TerminationSignals(QObject *parent = nullptr);
    // Stops watching (the previous handlers come back).
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // The request that arrived last (the signal's number on Linux), or 0.
    int received() const { return received_; }

private:
    void onRequest(int request);

    std::unique_ptr<platform::TerminationRequests> requests_;
    int received_ = 0;
};
