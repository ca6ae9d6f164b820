// The serial device on Linux: a tty opened non-blocking, waited on with poll() together with
// the wake-up event's eventfd, its counters and modem lines read through ioctl().

#include "platform/SerialDevice.h"

#include "platform/SystemError.h"
#include "platform/linux/TtySettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace platform {

namespace {

// The entry of portsFolder that names port number (see ResolveCommDevice); empty when none does.
QString PortLinkFor(const QString &portsFolder, int number)
{
    const QDir folder(portsFolder);
    // The exact name COM<n> is tried first because it wins over every other spelling of the same
    // port number.
    const QString exact = folder.filePath(QStringLiteral("COM%1").arg(number));
    // Any entry counts, also one that cannot be looked at (no permission): opening it then
    // reports why, instead of silently trying another device.
    struct stat status{};
    // lstat does not follow the link, so a link whose target is gone still counts; any failure
    // other than ENOENT (EACCES, for one) also returns the name, so that opening it reports the
    // real reason.
    if (::lstat(QFile::encodeName(exact).constData(), &status) == 0 || errno != ENOENT)
        return exact;

    // The entries are listed unsorted and then ordered by character code, not by locale, so COM05
    // comes before Com5 and Com5 before com5 on every system.
    QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(entries.begin(), entries.end());
    for (const QString &name : std::as_const(entries)) {
        // A name that is not of COM form gives nullopt, which never equals a number, so such
        // entries are skipped.
        if (CommPortNumber(name) == number)
            return folder.filePath(name);
    }
    // Empty makes the caller fall back to the kernel numbering.
    return {};
}

} // namespace

QString ResolveCommDevice(const QString &commName, const QString &portsFolder)
{
    // An absolute path is not looked up in the ports folder or in /dev.
    if (commName.startsWith(QLatin1Char('/')))
        return commName;

    const std::optional<int> number = CommPortNumber(commName);
    // A name such as "ttyUSB0" becomes "/dev/ttyUSB0".
    if (!number)
        return QStringLiteral("/dev/") + commName;

    if (!portsFolder.isEmpty()) {
        // A link in the ports folder takes precedence over the numbering below.
        if (QString link = PortLinkFor(portsFolder, *number); !link.isEmpty())
            return link;
    }
    // For example, COM1 gives /dev/ttyUSB0, COM70 gives /dev/ttyACM5 and COM130 gives /dev/ttyS1;
    // COM0 and COM161 fall through to /dev/COM<n>.
    if (*number >= 1 && *number <= 64)
        return QStringLiteral("/dev/ttyUSB%1").arg(*number - 1);
    if (*number >= 65 && *number <= 128)
        return QStringLiteral("/dev/ttyACM%1").arg(*number - 65);
    if (*number >= 129 && *number <= 160)
        return QStringLiteral("/dev/ttyS%1").arg(*number - 129);
    // No device numbering covers this port; the name leads to a file that does not exist, so
    // opening it reports "no such file" with the path shown.
    return QStringLiteral("/dev/COM%1").arg(*number);
}

QString CommErrorReason(int error)
{
    return SystemErrorReason(error);
}

QString CommOpenErrorText(int error, const QString &device)
{
    QString text = CommErrorReason(error) + QStringLiteral(": ") + device;
    const QFileInfo info(device);
    // The link's target is added so the user sees which device the COM link pointed to.
    if (info.isSymLink())
        text += QStringLiteral(" -> ") + info.symLinkTarget();
    // Only the causes that a user can remove get advice; any other error keeps the bare reason and
    // path.
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        text += QStringLiteral(". There is no such serial port; check that the meter's cable is plugged in.");
        break;
    case EACCES:
    case EPERM:
        text += QStringLiteral(". This user may not open serial ports: add the user to the dialout group "
                               "(sudo adduser $USER dialout) and log in again.");
        break;
    case EBUSY:
        text += QStringLiteral(". The port is in use by another program.");
        break;
    default:
        break;
    }
    return text;
}

namespace {

class TtyDevice final : public SerialDevice
{
public:
    explicit TtyDevice(int fd) : fd_(fd) {}
    ~TtyDevice() override
    {
        // Restore runs before close, so the port gets back its old settings and loses its
        // exclusivity.
        Restore();
        ::close(fd_);
    }

    std::intptr_t NativeHandle() const override { return fd_; }

    bool IsCommHandle() const override
    {
        struct stat status{};
        return ::fstat(fd_, &status) == 0 && S_ISCHR(status.st_mode) && ::isatty(fd_);
    }

    void Claim() override
    {
        // No other program may open the port while it is ours.
        ::ioctl(fd_, TIOCEXCL);
        // The claim is recorded even when TIOCEXCL is refused, so Restore always sends TIOCNXCL
        // after a Claim.
        claimed_ = true;
        termios current{};
        // When tcgetattr fails, nothing is remembered, and Restore then leaves the settings as
        // they are.
        if (::tcgetattr(fd_, &current) == 0)
            savedTermios_ = current;
        else
            savedTermios_.reset();
    }

    void Restore() override
    {
        if (savedTermios_)
            ::tcsetattr(fd_, TCSANOW, &*savedTermios_);
        // Both pieces of state are cleared, so a second Restore, such as the one in the
        // destructor, does nothing.
        savedTermios_.reset();
        if (claimed_)
            ::ioctl(fd_, TIOCNXCL);
        claimed_ = false;
    }

    void ApplyLineSettings(const TCommLineSettings &settings) override { ApplyTtyLineSettings(fd_, settings); }

    void Purge(bool input, bool output) override
    {
        // With neither direction asked for, no flush is made; with both, a single TCIOFLUSH covers
        // input and output.
        if (input || output)
            ::tcflush(fd_, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH);
    }

    std::ptrdiff_t Read(char *buffer, std::size_t size) override { return ::read(fd_, buffer, size); }
    std::ptrdiff_t Write(const char *buffer, std::size_t size) override { return ::write(fd_, buffer, size); }

    SerialWaitResult Wait(const ManualResetEvent &wake, bool forWrite, std::int64_t timeoutMs) override
    {
        // The wake-up event's descriptor is first in the list; poll returns when either entry
        // becomes ready.
        pollfd waitList[2] = {{wake.fd(), POLLIN, 0}, {fd_, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0}};
        // A negative timeout becomes poll's -1, meaning no limit; a larger timeout is cut to 2^30
        // ms so it fits an int, so 5,000,000,000 gives 1,073,741,824.
        const int ms = timeoutMs < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeoutMs, 1 << 30));
        SerialWaitResult result;
        result.ready = ::poll(waitList, 2, ms);
        // On a timeout or an error, woken and closed stay false, and poll's errno is left for the
        // caller.
        if (result.ready > 0) {
            result.woken = (waitList[0].revents & POLLIN) != 0;
            result.closed = (waitList[1].revents & POLLNVAL) != 0;
        }
        return result;
    }

    void SetRts(bool on) override
    {
        // TIOCMBIS sets the given bits and TIOCMBIC clears them, so only RTS changes.
        const int rts = TIOCM_RTS;
        ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &rts);
    }

    void Drain() override { ::tcdrain(fd_); }

    bool ReadLineCounters(LineCounters &counters) override
    {
        serial_icounter_struct icount{};
        if (::ioctl(fd_, TIOCGICOUNT, &icount) != 0)
            return false;
        // The kernel's int counters are cast to 32 bits unsigned, which keeps their wrapping as
        // differences between readings.
        counters.frame = static_cast<std::uint32_t>(icount.frame);
        counters.overrun = static_cast<std::uint32_t>(icount.overrun);
        counters.parity = static_cast<std::uint32_t>(icount.parity);
        counters.brk = static_cast<std::uint32_t>(icount.brk);
        counters.bufOverrun = static_cast<std::uint32_t>(icount.buf_overrun);
        counters.ring = static_cast<std::uint32_t>(icount.rng);
        counters.carrier = static_cast<std::uint32_t>(icount.dcd);
        return true;
    }

    bool ReadModemLines(ModemLines &lines) override
    {
        int bits = 0;
        if (::ioctl(fd_, TIOCMGET, &bits) != 0)
            return false;
        lines = ModemLinesFromTiocm(bits);
        return true;
    }

private:
    // The descriptor is owned for the object's whole life and closed only in the destructor.
    const int fd_;
    bool claimed_ = false;
    std::optional<termios> savedTermios_;
};

} // namespace

std::unique_ptr<SerialDevice> SerialDevice::Open(const QString &path)
{
    // O_NOCTTY keeps the port from becoming the controlling terminal; O_NONBLOCK stops the open
    // from waiting for a carrier and makes Read and Write return EAGAIN instead of blocking.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // open's errno is left as it is for the caller.
    if (fd < 0)
        return nullptr;
    try {
        return std::make_unique<TtyDevice>(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

} // namespace platform
