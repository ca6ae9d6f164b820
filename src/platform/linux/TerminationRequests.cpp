/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of a handler on the Qt event loop through a
 * self-pipe. The signal handler only writes the signal number as one byte to the pipe's write end,
 * which is published in an atomic. A socket notifier on the read end drains the pipe and calls the
 * handler with the last signal read. Destroying the object restores the previous signal
 * dispositions before it closes the pipe.
 */
#include "platform/TerminationRequests.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> writeEnd{-1};

extern "C" void OnTerminationSignal(int signal)
{
    // errno is saved and restored because write may change it under the interrupted code.
    const int saved = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = saved;
}

class SignalPipe final : public TerminationRequests
{
public:
    explicit SignalPipe(std::function<void(int)> handler) : handler_(std::move(handler))
    {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::system_error(errno, std::generic_category(), "signal pipe");
        writeEnd.store(fds_[1]);
        notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            unsigned char byte = 0;
            int last = 0;
            // The read end is non-blocking, so draining stops once the pipe is empty; several
            // signals between notifications collapse into the last one.
            while (::read(fds_[0], &byte, 1) == 1)
                last = byte;
            if (last != 0)
                handler_(last);
        });

        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &action, &previous_[i]);
    }

    ~SignalPipe() override
    {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        writeEnd.store(-1);
        delete notifier_;
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

private:
    std::function<void(int)> handler_;
    int fds_[2] = {-1, -1};
    QSocketNotifier *notifier_ = nullptr;
    std::array<struct sigaction, kSignals.size()> previous_{};
};

} // namespace

std::unique_ptr<TerminationRequests> TerminationRequests::Start(std::function<void(int)> handler)
{
    return std::make_unique<SignalPipe>(std::move(handler));
}

} // namespace platform
