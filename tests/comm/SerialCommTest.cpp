/*
 * Drives TComm over pseudo-terminals: property defaults and bounds, opening and closing with the
 * port held exclusively and earlier line settings restored, error texts for missing, refused and
 * misnamed ports, receiving in chunks ended by size or timeout, sending through the write thread,
 * and the line recording. CommOnPty hooks all three callbacks into a chunk list and counters;
 * SlaveView reads the port's settings through a second slave descriptor. DescriptorsLeft, and
 * forked children that give up root and lower a limit, make the steps of StartComm fail. Most
 * tests call StartComm, write on the master side, wait with WaitUntil, check, then StopComm.
 */
#include "support/PtyPair.h"

#include "shell/Folders.h"
#include "comm/CommLineSettings.h"
#include "platform/linux/TtySettings.h"
#include "comm/LineRecording.h"
#include "comm/ReadThread.h"
#include "comm/SerialComm.h"
#include "support/SmallFileSystem.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

using testsupport::WaitUntil;
using namespace std::chrono_literals;

namespace {

// The text ECommsError carries when a port cannot be opened; for a COM name outside 1 to 255, a
// newline and the name follow it.
const QString kNotConnected = QStringLiteral(
    "Meter is not connected correctly. Before attempting the data transfer again, please disconnect the meter and "
    "then reconnect.");

// A component on a pseudo-terminal with every event recorded.
struct CommOnPty
{
    // Supplies the ports folder and COM name the component opens, and the master end the tests
    // write to.
    PtyPair pty;
    TComm comm;
    // Each OnReceiveData call is kept as its own array, so tests can check chunk sizes as well as
    // the joined bytes.
    QList<QByteArray> chunks;
    int hangups = 0;
    // OnSendDataEmpty calls: one after every StartComm, and one more as each write drains, as the
    // send tests expect.
    int sent = 0;
    // Set false once any buffer lacks a NUL one past its last byte.
    bool terminatorsIntact = true;

    explicit CommOnPty(int port = 7) : pty(port)
    {
        comm.SetPortsFolder(pty.portsFolder());
        comm.SetCommName(pty.commName());
        comm.SetInputLen(128);
        comm.SetOnReceiveData([this](TComm *sender, const char *buffer, std::uint16_t length) {
            EXPECT_EQ(sender, &comm);
            // The component is expected to pass each buffer with a NUL right after its length
            // bytes.
            if (buffer[length] != '\0')
                terminatorsIntact = false;
            chunks.append(QByteArray(buffer, length));
        });
        comm.SetOnRequestHangup([this](TComm *) { ++hangups; });
        comm.SetOnSendDataEmpty([this](TComm *) { ++sent; });
    }

    QByteArray received() const { return chunks.join(); }
    // Waits up to 10 seconds for at least count bytes in all, however they were split.
    bool waitForBytes(qsizetype count) { return WaitUntil([&] { return received().size() >= count; }, 10s); }
};

// Another descriptor on the slave side, for looking at the port's settings from outside.
struct SlaveView
{
    int fd;
    // O_NOCTTY keeps the slave from becoming the test's controlling terminal, and O_NONBLOCK keeps
    // the open from waiting on the line.
    explicit SlaveView(const QString &path) : fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~SlaveView()
    {
        if (fd >= 0)
            ::close(fd);
    }
    termios settings() const
    {
        termios t{};
        ::tcgetattr(fd, &t);
        return t;
    }
    // 1 while the port is in exclusive mode, 0 when it is not, -1 if the ioctl fails.
    int exclusive() const
    {
        int value = -1;
        ::ioctl(fd, TIOCGEXCL, &value);
        return value;
    }
    // Bytes the driver holds that no read has taken yet.
    int queued() const
    {
        int value = -1;
        ::ioctl(fd, TIOCINQ, &value);
        return value;
    }
};

int EntriesIn(const char *folder)
{
    // Counts a directory's entries; in /proc/self/fd the listing's own descriptor is counted on
    // every call alike, so counts can be compared.
    const auto entries = std::filesystem::directory_iterator(folder);
    return static_cast<int>(std::distance(begin(entries), end(entries)));
}

int OpenDescriptors()
{
    return EntriesIn("/proc/self/fd");
}

int RunningThreads()
{
    // One entry per thread of this process.
    return EntriesIn("/proc/self/task");
}

// Leaves the process exactly `count` free descriptor numbers: the soft limit is lowered and
// every other free number below it taken. The destructor gives them back and restores the limit.
class DescriptorsLeft
{
public:
    // Worked example: if the highest open descriptor is 9 and count is 2, the soft limit becomes
    // 12, duplicates fill every free number below 12, and closing the two taken last leaves
    // exactly two free.
    explicit DescriptorsLeft(int count)
    {
        MeetRefusals();
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        // Opened before the scan so that it is counted in the highest number.
        const int source = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        int highest = 0;
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(highest + 1 + count);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        taken_.push_back(source);
        // F_DUPFD takes the lowest free number from 0, so the loop fills every gap until the
        // lowered limit refuses.
        for (int fd = ::fcntl(source, F_DUPFD_CLOEXEC, 0); fd >= 0; fd = ::fcntl(source, F_DUPFD_CLOEXEC, 0))
            taken_.push_back(fd);
        // Closes the last count numbers taken, the highest ones, making them the free ones.
        for (int i = 0; i < count && !taken_.empty(); ++i) {
            ::close(taken_.back());
            taken_.pop_back();
        }
    }
    ~DescriptorsLeft()
    {
        // Descriptors are closed before the limit is raised again.
        for (const int fd : taken_)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorsLeft(const DescriptorsLeft &) = delete;
    DescriptorsLeft &operator=(const DescriptorsLeft &) = delete;

private:
    // The undefined-behaviour sanitizer checks an object's dynamic type the first time it
    // meets it, probing the memory through a pipe; with no descriptor free the probe fails and
    // reads as a fault. The exceptions a refusal travels as are met here, while descriptors
    // are still free.
    static void MeetRefusals()
    {
        try {
            throw std::system_error(EMFILE, std::generic_category());
        } catch (const std::system_error &e) {
            EXPECT_EQ(e.code().value(), EMFILE);
        }
        try {
            throw ECommsError(QStringLiteral("refused"));
        } catch (const ECommsError &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }

    rlimit saved_{};
    std::vector<int> taken_;
};

// The letters A to Z repeating: byte i is 'A' + i % 26, so a lost, doubled or reordered run
// changes the comparison.
QByteArray Pattern(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>('A' + i % 26));
    return bytes;
}

} // namespace

// Defaults of a new component with no port opened: handle -1 and no error text.
TEST(CommProperties, InitialValues)
{
    TComm comm;
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(comm.CommPort(), 1);
    EXPECT_EQ(comm.CommName(), QStringLiteral("COM1"));
    EXPECT_EQ(comm.InputLen(), 1);
    EXPECT_EQ(comm.InBufferSize(), 2048);
    EXPECT_EQ(comm.BaudRate(), 9600u);
    EXPECT_EQ(comm.ByteSize(), TByteSize::_8);
    EXPECT_EQ(comm.Parity(), TParity::None);
    EXPECT_EQ(comm.StopBits(), TStopBits::_1);
    EXPECT_EQ(comm.DtrControl(), TDtrControl::DtrDisable);
    EXPECT_EQ(comm.RtsControl(), TRtsControl::RtsDisable);
    EXPECT_EQ(comm.XonLimit(), 500);
    EXPECT_EQ(comm.XoffLimit(), 500);
    EXPECT_EQ(comm.XonChar(), 17);
    EXPECT_EQ(comm.XoffChar(), 19);
    EXPECT_EQ(comm.ReplacedChar(), 0);
    EXPECT_EQ(comm.ReadIntervalTimeout(), 100u);
    EXPECT_EQ(comm.ReadTotalTimeoutConstant(), 0u);
    EXPECT_TRUE(comm.SendDataEmpty());
    EXPECT_EQ(comm.Handle(), -1);
    EXPECT_TRUE(comm.PortOpenError().isEmpty());
}

TEST(CommProperties, CommPortSetsTheNameAndIgnoresZeroAndTheCurrentValue)
{
    TComm comm;
    comm.SetCommPort(12);
    EXPECT_EQ(comm.CommPort(), 12);
    EXPECT_EQ(comm.CommName(), QStringLiteral("COM12"));
    // Port 0 is not accepted: number and name keep COM12.
    comm.SetCommPort(0);
    EXPECT_EQ(comm.CommPort(), 12);
    EXPECT_EQ(comm.CommName(), QStringLiteral("COM12"));
    // Setting the current number again must not overwrite a name set in between.
    comm.SetCommName(QStringLiteral("COM3"));
    comm.SetCommPort(12);
    EXPECT_EQ(comm.CommName(), QStringLiteral("COM3"));
    // 255, the highest accepted number, sets its name as any other change of number does.
    comm.SetCommPort(255);
    EXPECT_EQ(comm.CommName(), QStringLiteral("COM255"));
}

TEST(CommProperties, InputLenIsBoundByInBufferSize)
{
    TComm comm;
    // A length above InBufferSize (2048) is refused, leaving the default 1.
    comm.SetInputLen(4096);
    EXPECT_EQ(comm.InputLen(), 1);
    comm.SetInputLen(2048);
    EXPECT_EQ(comm.InputLen(), 2048);
    // Zero means the whole buffer: 2048 here, and 100 once the buffer shrinks below.
    comm.SetInputLen(0);
    EXPECT_EQ(comm.InputLen(), 2048);
    comm.SetInBufferSize(100); // InputLen is not adjusted
    EXPECT_EQ(comm.InBufferSize(), 100);
    EXPECT_EQ(comm.InputLen(), 2048);
    comm.SetInputLen(0);
    EXPECT_EQ(comm.InputLen(), 100);
    // A buffer size of 0 becomes 1.
    comm.SetInBufferSize(0);
    EXPECT_EQ(comm.InBufferSize(), 1);
}

TEST(CommOpen, OpensClosesAndReopensExclusively)
{
    CommOnPty port;
    TComm &comm = port.comm;
    comm.StartComm();
    ASSERT_TRUE(comm.PortOpen());
    EXPECT_GE(comm.Handle(), 0);
    EXPECT_TRUE(comm.PortOpenError().isEmpty());
    EXPECT_EQ(comm.DevicePath(), port.pty.portsFolder() + QStringLiteral("/") + port.pty.commName());
    {
        SlaveView view(port.pty.slavePath());
        // Exclusive mode is read through a second descriptor: 1 while open, 0 after StopComm.
        EXPECT_EQ(view.exclusive(), 1);
    }
    comm.StopComm();
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(comm.Handle(), -1);
    {
        SlaveView view(port.pty.slavePath());
        EXPECT_EQ(view.exclusive(), 0);
    }

    comm.StartComm();
    ASSERT_TRUE(comm.PortOpen());
    // A reopened port receives again, and no hang-up request is counted.
    port.pty.send("again");
    ASSERT_TRUE(port.waitForBytes(5));
    EXPECT_EQ(port.received(), QByteArray("again"));
    comm.StopComm();
    EXPECT_EQ(port.hangups, 0);
}

TEST(CommOpen, WithoutAPortsFolderNoLinksAreLookedFor)
{
    // The data folder's ports link is no concern of the component: its owner passes the folder.
    PtyPair pty(8);
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("ports"))));
    ASSERT_TRUE(QFile::link(pty.slavePath(), data.filePath(QStringLiteral("ports/COM8"))));
    // DataPath is global; it is pointed at a folder with a working link and restored before the
    // folder is passed, to show it alone is not looked at.
    const QString savedDataPath = DataPath;
    DataPath = data.path();
    TComm comm;
    comm.SetCommPort(8);
    // Without a ports folder the device is taken from the number: COM8 becomes /dev/ttyUSB7.
    // Whether that device exists depends on the machine, so any failure is ignored.
    try {
        comm.StartComm();
    } catch (const ECommsError &) {
    }
    EXPECT_EQ(comm.DevicePath(), QStringLiteral("/dev/ttyUSB7"));
    comm.StopComm();
    DataPath = savedDataPath;
    comm.SetPortsFolder(data.filePath(QStringLiteral("ports")));
    EXPECT_NO_THROW(comm.StartComm());
    EXPECT_EQ(comm.DevicePath(), data.filePath(QStringLiteral("ports/COM8")));
    comm.StopComm();
}

TEST(CommOpen, PortOpenPropertyOpensAndCloses)
{
    CommOnPty port;
    port.comm.SetPortOpen(true);
    EXPECT_TRUE(port.comm.PortOpen());
    port.comm.SetPortOpen(false);
    EXPECT_FALSE(port.comm.PortOpen());
    port.comm.SetPortOpen(false); // closing a closed port is harmless
    EXPECT_FALSE(port.comm.PortOpen());
}

TEST(CommOpen, RestoresThePreviousSettingsOnClose)
{
    CommOnPty port;
    SlaveView view(port.pty.slavePath());
    termios before = view.settings();
    // Canonical mode, echo and 1200 baud differ from what the component sets, so their return
    // after StopComm is visible.
    before.c_lflag |= ICANON | ECHO;
    ::cfsetspeed(&before, B1200);
    ASSERT_EQ(::tcsetattr(view.fd, TCSANOW, &before), 0);

    port.comm.StartComm();
    const termios open = view.settings();
    // Open: raw input, 9600 baud, 8 data bits, no parity, one stop bit and no hardware flow
    // control, the defaults the component applies.
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(::cfgetospeed(&open), static_cast<speed_t>(B9600));
    EXPECT_EQ(open.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(open.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);

    port.comm.StopComm();
    const termios after = view.settings();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B1200));
}

TEST(CommOpen, SecondStartCommRaisesAndKeepsThePortOpen)
{
    CommOnPty port;
    port.comm.StartComm();
    try {
        // The second call is refused and leaves the first open in place, as the receive below
        // shows.
        port.comm.StartComm();
        FAIL() << "no exception";
    } catch (const ECommsError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("This serial port already opened"));
    }
    EXPECT_EQ(port.comm.PortOpenError(), QStringLiteral("This serial port already opened"));
    EXPECT_TRUE(port.comm.PortOpen());
    port.pty.send("still here");
    ASSERT_TRUE(port.waitForBytes(10));
    EXPECT_EQ(port.received(), QByteArray("still here"));

    // StopComm clears the error text.
    port.comm.StopComm();
    EXPECT_TRUE(port.comm.PortOpenError().isEmpty());
}

TEST(CommOpen, MissingPortRaisesTheNotConnectedText)
{
    QTemporaryDir ports;
    TComm comm;
    comm.SetPortsFolder(ports.path());
    comm.SetCommName(QStringLiteral("COM200")); // no link, no device numbering
    try {
        comm.StartComm();
        FAIL() << "no exception";
    } catch (const ECommsError &e) {
        EXPECT_EQ(e.message(), kNotConnected);
    }
    EXPECT_FALSE(comm.PortOpen());
    const QString error = comm.PortOpenError();
    // The text names the port in the form \\.\COM200 with a code in parentheses, then the device
    // path tried, then the advice to unplug.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error opening serial port \\\\.\\COM200(2)\n\r"))) << error.toStdString();
    EXPECT_TRUE(error.contains(comm.DevicePath())) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("\n\rPlease unplug USB of the meter and try again."))) << error.toStdString();
}

TEST(CommOpen, ComNamesOutsideOneTo255AreRefusedAndNamed)
{
    // Each name has a link to a working pseudo-terminal, and so has COM5, the port that the
    // low 8 bits of 261 give: nothing may open.
    PtyPair pty(5);
    // Zero, above 255, one in lower case whose low 8 bits give 5, a sign, a number too large for
    // 32 bits, and no digits at all.
    for (const char *name : {"COM0", "COM256", "com261", "COM-1", "COM99999999999", "COMX"}) {
        const QString commName = QString::fromLatin1(name);
        // Each link is made before opening, so a refusal can come only from the name.
        ASSERT_TRUE(QFile::link(pty.slavePath(), pty.portsFolder() + u'/' + commName)) << name;
        TComm comm;
        comm.SetPortsFolder(pty.portsFolder());
        comm.SetCommName(commName);
        try {
            comm.StartComm();
            ADD_FAILURE() << name << " opened " << comm.DevicePath().toStdString();
        } catch (const ECommsError &e) {
            EXPECT_EQ(e.message(), kNotConnected + u'\n' + commName);
        }
        EXPECT_FALSE(comm.PortOpen()) << name;
        EXPECT_TRUE(comm.PortOpenError().contains(commName)) << comm.PortOpenError().toStdString();
    }
}

TEST(CommOpen, BrokenLinkNamesTheMissingTarget)
{
    QTemporaryDir ports;
    // COM3 points at a path that does not exist; the error must name that target, not the link.
    ASSERT_TRUE(QFile::link(ports.filePath(QStringLiteral("gone")), ports.filePath(QStringLiteral("COM3"))));
    TComm comm;
    comm.SetPortsFolder(ports.path());
    comm.SetCommPort(3);
    EXPECT_THROW(comm.StartComm(), ECommsError);
    EXPECT_TRUE(comm.PortOpenError().contains(ports.filePath(QStringLiteral("gone"))));
    EXPECT_TRUE(comm.PortOpenError().startsWith(QStringLiteral("Error opening serial port \\\\.\\COM3(2)")));
}

TEST(CommOpen, RegularFileIsNotACommHandle)
{
    QTemporaryDir ports;
    // A regular file where the port should be; the message is the one for a handle that is not a
    // comm handle.
    testsupport::WriteFileBytes(ports.filePath(QStringLiteral("COM4")), "not a port");
    TComm comm;
    comm.SetPortsFolder(ports.path());
    comm.SetCommPort(4);
    try {
        comm.StartComm();
        FAIL() << "no exception";
    } catch (const ECommsError &e) {
        EXPECT_EQ(e.message(), kNotConnected);
    }
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(comm.PortOpenError(),
              QStringLiteral("File handle is not a comm handle. Please unplug USB of the meter and try again."));
}

TEST(CommOpen, PermissionDeniedTellsAboutTheDialoutGroup)
{
    // Run in a child that is not root (root may open anything), in a folder it can reach.
    QTemporaryDir ports(QStringLiteral("/tmp/kelo-comm-XXXXXX"));
    // A file with mode 0 refuses anyone but root; the folder gets 0755 so the child, once not
    // root, can still reach it.
    const QString device = ports.filePath(QStringLiteral("device"));
    testsupport::WriteFileBytes(device, "x");
    ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ports.path()).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(device, ports.filePath(QStringLiteral("COM5"))));

    // The child alone drops root; its exit status carries the result back: 0 passes, 10 means the
    // user could not be changed, 11 a wrong text (printed), 12 an open that did not fail.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(10);
        TComm comm;
        comm.SetPortsFolder(ports.path());
        comm.SetCommPort(5);
        try {
            comm.StartComm();
        } catch (const ECommsError &) {
            const QString error = comm.PortOpenError();
            const bool ok = error.startsWith(QStringLiteral("Error opening serial port \\\\.\\COM5(13)\n\r")) &&
                            error.contains(QStringLiteral("dialout")) && error.contains(device);
            if (!ok)
                std::fprintf(stderr, "%s\n", qPrintable(error));
            ::_exit(ok ? 0 : 11);
        }
        ::_exit(12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CommOpen, StopCommOnAClosedPortOnlyClearsTheError)
{
    TComm comm;
    // A name with no link under a folder that does not exist, so StartComm fails and leaves an
    // error text.
    comm.SetCommName(QStringLiteral("COM200"));
    comm.SetPortsFolder(QStringLiteral("/nonexistent"));
    EXPECT_THROW(comm.StartComm(), ECommsError);
    EXPECT_FALSE(comm.PortOpenError().isEmpty());
    // On a closed port StopComm only clears the error; it does not throw.
    comm.StopComm();
    EXPECT_TRUE(comm.PortOpenError().isEmpty());
    EXPECT_FALSE(comm.PortOpen());
}

TEST(CommOpen, DestroyingAnOpenComponentStopsItsThreads)
{
    PtyPair pty;
    {
        TComm comm;
        comm.SetPortsFolder(pty.portsFolder());
        comm.SetCommName(pty.commName());
        comm.StartComm();
        // Bytes are sent so the read thread has work under way when the component is destroyed at
        // the brace.
        pty.send("some bytes");
    }
    // The port is free again: a new component opens it.
    TComm again;
    again.SetPortsFolder(pty.portsFolder());
    again.SetCommName(pty.commName());
    // Succeeds once the destroyed component has closed the port.
    EXPECT_NO_THROW(again.StartComm());
    again.StopComm();
}

TEST(CommOpen, RunningOutOfDescriptorsFailsAndGivesEverythingBack)
{
    CommOnPty port;
    SlaveView view(port.pty.slavePath());
    // The line flags before any open, to show a failed open leaves them as they were.
    const tcflag_t lineFlags = view.settings().c_lflag;
    // Whatever a process starts once with its first threads (a sanitizer's helper thread)
    // belongs to the baseline.
    port.comm.StartComm();
    port.comm.StopComm();
    // Baseline counts are taken after one full start and stop, with the port closed.
    const int descriptors = OpenDescriptors();
    const int threads = RunningThreads();
    // The system's text for too many open files, which each refusal is expected to carry after a
    // colon.
    const QString reason = QString::fromLocal8Bit(std::strerror(EMFILE));

    // One free descriptor more each round: every round short of what opening takes fails at
    // one of its steps, says so with the system's reason and leaves the port as it was.
    QStringList failures;
    bool opened = false;
    // Rounds go from 1 to 32 free descriptors and stop at the first that opens; failures keeps
    // each round's PortOpenError in order.
    for (int free = 1; free <= 32 && !opened; ++free) {
        {
            // The limit lasts only for this inner scope, so the descriptors it takes are given
            // back before the counts below are compared with the baseline.
            DescriptorsLeft limit(free);
            try {
                port.comm.StartComm();
                opened = true;
            } catch (const ECommsError &e) {
                failures.append(port.comm.PortOpenError());
                EXPECT_EQ(e.message(), port.comm.PortOpenError() + QStringLiteral(": ") + reason);
            }
        }
        if (opened)
            break;
        // After each failed round: port closed, no descriptor and no thread left over, exclusive
        // mode off and the line flags restored.
        EXPECT_FALSE(port.comm.PortOpen()) << free;
        EXPECT_EQ(OpenDescriptors(), descriptors) << free;
        EXPECT_TRUE(WaitUntil([&] { return RunningThreads() == threads; })) << free;
        EXPECT_EQ(view.exclusive(), 0) << free;
        EXPECT_EQ(view.settings().c_lflag, lineFlags) << free;
    }
    ASSERT_TRUE(opened);
    ASSERT_TRUE(port.comm.PortOpen()) << "StartComm returned with the port closed: "
                                      << port.comm.PortOpenError().toStdString();
    ASSERT_FALSE(failures.isEmpty());
    // The first refusal comes at creating the event and the last at creating the write thread;
    // creating the read thread fails in some round between.
    EXPECT_EQ(failures.first(), QStringLiteral("Unable to create event"));
    EXPECT_TRUE(failures.contains(QStringLiteral("Unable to create read thread")));
    EXPECT_EQ(failures.last(), QStringLiteral("Unable to create write thread"));
    // The port opened under the limit must still receive.
    port.pty.send("works");
    ASSERT_TRUE(port.waitForBytes(5));
    port.comm.StopComm();
}

TEST(CommOpen, RefusedThreadFailsAndClosesThePort)
{
    // The thread limit does not bind root, so a child gives up root and is then allowed no new
    // thread. The master side of a new pseudo-terminal is a port any user may open.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(10);
        ::prctl(PR_SET_DUMPABLE, 1); // /proc/self stays readable after the change of user
        TComm comm;
        // /dev/ptmx as the name opens the master of a new pseudo-terminal, a port any user may
        // open without a ports folder.
        comm.SetCommName(QStringLiteral("/dev/ptmx"));
        // Counted before the open, so a descriptor left open after the failure shows.
        const int descriptors = OpenDescriptors();
        rlimit threads{};
        ::getrlimit(RLIMIT_NPROC, &threads);
        // A soft process limit of 0 refuses any new thread to this user, so the read thread cannot
        // be created; EAGAIN is the system's reason for that.
        threads.rlim_cur = 0;
        if (::setrlimit(RLIMIT_NPROC, &threads) != 0)
            ::_exit(11);
        try {
            comm.StartComm();
        } catch (const ECommsError &e) {
            const QString expected = QStringLiteral("Unable to create read thread: ") +
                                     QString::fromLocal8Bit(std::strerror(EAGAIN));
            // Passes only if the message adds the system's reason, the error text names the read
            // thread, the port is closed and no descriptor is left open; otherwise the values are
            // printed and the child exits 12.
            const bool ok = e.message() == expected &&
                            comm.PortOpenError() == QStringLiteral("Unable to create read thread") &&
                            !comm.PortOpen() && OpenDescriptors() == descriptors;
            if (!ok)
                std::fprintf(stderr, "%s | %s | %d\n", qPrintable(e.message()), qPrintable(comm.PortOpenError()),
                             OpenDescriptors() - descriptors);
            ::_exit(ok ? 0 : 12);
        }
        ::_exit(13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CommReceive, BurstArrivesInChunksOfInputLenInOrder)
{
    CommOnPty port;
    port.comm.StartComm();
    const QByteArray burst = Pattern(300);
    // 300 bytes against InputLen 128: two full chunks of 128 and the rest, 44, in order.
    port.pty.send(burst);
    ASSERT_TRUE(port.waitForBytes(300));
    ASSERT_EQ(port.chunks.size(), 3);
    EXPECT_EQ(port.chunks[0].size(), 128);
    EXPECT_EQ(port.chunks[1].size(), 128);
    EXPECT_EQ(port.chunks[2].size(), 44);
    EXPECT_EQ(port.received(), burst);
    EXPECT_TRUE(port.terminatorsIntact);
    port.comm.StopComm();
}

TEST(CommReceive, PauseMidLineCompletesTheChunk)
{
    CommOnPty port;
    port.comm.StartComm();
    port.pty.send("2020-01-02 0");
    // The first half arrives on its own once 100 ms pass without a byte.
    ASSERT_TRUE(WaitUntil([&] { return port.chunks.size() == 1; }, 10s));
    EXPECT_EQ(port.chunks[0], QByteArray("2020-01-02 0"));
    port.pty.send("3:04\r\n");
    ASSERT_TRUE(WaitUntil([&] { return port.chunks.size() == 2; }, 10s));
    EXPECT_EQ(port.chunks[1], QByteArray("3:04\r\n"));
    port.comm.StopComm();
}

TEST(CommReceive, CloseWhileAReadIsPendingPassesItsBytesOnWithoutHangup)
{
    CommOnPty port;
    // Reads of 4 bytes that wait 10 minutes between bytes, so no timeout ends the second read
    // while the test runs.
    port.comm.SetInputLen(4);
    port.comm.SetReadIntervalTimeout(600000); // the read stays pending with bytes in it
    port.comm.StartComm();
    // As below: "abcd" completes a read, "ef" sits in the next one. Close only once the thread
    // holds them (the driver's queue is empty): they may end the meter's last record, so
    // closing passes them on.
    port.pty.send("abcdef");
    ASSERT_TRUE(WaitUntil([&] { return port.chunks.size() == 1; }));
    SlaveView view(port.pty.slavePath());
    ASSERT_TRUE(WaitUntil([&] { return view.queued() == 0; }));
    port.comm.StopComm();
    EXPECT_FALSE(port.comm.PortOpen());
    // Events are handled for a while so that a late hang-up request would be counted.
    testsupport::ProcessEventsFor(200ms);
    EXPECT_EQ(port.hangups, 0);
    EXPECT_EQ(port.received(), QByteArray("abcdef"));
}

TEST(CommReceive, OtherSideClosingDeliversTheBytesThenRequestsHangup)
{
    CommOnPty port;
    port.comm.SetInputLen(4);
    port.comm.SetReadIntervalTimeout(600000);
    port.comm.StartComm();
    // One write reaches the port's queue whole: "abcd" completes a read, "ef" then sits in the
    // next, pending read.
    port.pty.send("abcdef");
    ASSERT_TRUE(WaitUntil([&] { return port.chunks.size() == 1; }));
    SlaveView view(port.pty.slavePath());
    ASSERT_TRUE(WaitUntil([&] { return view.queued() == 0; }));
    // Closing the master ends the line on the slave side; the two pending bytes must still arrive,
    // and one hang-up request follows.
    port.pty.closeMaster();
    ASSERT_TRUE(WaitUntil([&] { return port.hangups == 1; }, 10s));
    EXPECT_EQ(port.received(), QByteArray("abcdef"));
    EXPECT_TRUE(port.comm.PortOpen()); // closing is up to the owner
    port.comm.StopComm();
    EXPECT_FALSE(port.comm.PortOpen());
}

TEST(CommReceive, TotalTimeoutEndsAChunkEarly)
{
    CommOnPty port;
    // No gap timeout; the total timeout of 150 ms alone ends a read, so three bytes make the first
    // chunk without filling 128.
    port.comm.SetReadIntervalTimeout(0);
    port.comm.SetReadTotalTimeoutConstant(150);
    port.comm.StartComm();
    port.pty.send("xyz");
    ASSERT_TRUE(port.waitForBytes(3));
    EXPECT_EQ(port.chunks.first(), QByteArray("xyz"));
    port.comm.StopComm();
}

TEST(CommReceive, NulBytesAreDroppedWhenAskedTo)
{
    CommOnPty port;
    port.comm.SetIgnoreNullChar(true);
    port.comm.StartComm();
    // Six bytes with three NULs: only a, b and c are passed on.
    port.pty.send(QByteArray("a\0b\0\0c", 6));
    ASSERT_TRUE(port.waitForBytes(3));
    EXPECT_EQ(port.received(), QByteArray("abc"));
    // And kept otherwise, switched while open.
    port.comm.SetIgnoreNullChar(false);
    // With dropping off, the NUL between d and e is kept: six bytes in all.
    port.pty.send(QByteArray("d\0e", 3));
    ASSERT_TRUE(port.waitForBytes(6));
    EXPECT_EQ(port.received(), QByteArray("abcd\0e", 6));
    port.comm.StopComm();
}

TEST(CommReceive, ChunksNeverExceedTheBufferEvenIfInputLenDoes)
{
    CommOnPty port;
    port.comm.SetInputLen(128);
    // Each read is capped by the 16-byte buffer, so 40 bytes come in chunks of at most 16.
    port.comm.SetInBufferSize(16); // InputLen stays 128
    port.comm.StartComm();
    port.pty.send(Pattern(40));
    ASSERT_TRUE(port.waitForBytes(40));
    for (const QByteArray &chunk : port.chunks)
        EXPECT_LE(chunk.size(), 16);
    EXPECT_EQ(port.received(), Pattern(40));
    port.comm.StopComm();
}

TEST(CommSend, WriteOnAClosedPortOrWithNoBytesFails)
{
    CommOnPty port;
    EXPECT_FALSE(port.comm.WriteCommData("abc", 3));
    EXPECT_TRUE(port.comm.SendDataEmpty());

    port.comm.StartComm();
    ASSERT_TRUE(WaitUntil([&] { return port.sent == 1; })); // one after every start
    EXPECT_FALSE(port.comm.WriteCommData("abc", 0));
    EXPECT_TRUE(port.comm.SendDataEmpty());
    // Events are handled for 100 ms to show the refused empty write adds no OnSendDataEmpty call.
    testsupport::ProcessEventsFor(100ms);
    EXPECT_EQ(port.sent, 1);
    port.comm.StopComm();
    EXPECT_FALSE(port.comm.WriteCommData("abc", 3));
}

TEST(CommSend, WrittenBytesReachTheOtherSideInOrder)
{
    CommOnPty port;
    port.comm.StartComm();
    ASSERT_TRUE(WaitUntil([&] { return port.sent == 1; }));

    ASSERT_TRUE(port.comm.WriteCommData("hello", 5));
    EXPECT_EQ(port.pty.receive(5), QByteArray("hello"));
    // Draining the write brings the second OnSendDataEmpty call.
    ASSERT_TRUE(WaitUntil([&] { return port.sent == 2; }));
    EXPECT_TRUE(port.comm.SendDataEmpty());

    // More than the pseudo-terminal holds at once: the thread waits for room and keeps order.
    QByteArray expected;
    for (int i = 0; i < 4; ++i) {
        // Blocks of 60000 down to 59997 bytes cut from the pattern's end, each within the 16-bit
        // length, so neighbouring blocks differ and a reordering would show.
        const QByteArray block = Pattern(60000).right(60000 - i);
        expected += block;
        ASSERT_TRUE(port.comm.WriteCommData(block.constData(), static_cast<std::uint16_t>(block.size())));
    }
    // SetOutput queues its text after the blocks, in the same order.
    port.comm.SetOutput("tail");
    expected += "tail";
    EXPECT_EQ(port.pty.receive(expected.size()), expected);
    ASSERT_TRUE(WaitUntil([&] { return port.comm.SendDataEmpty() && port.sent >= 3; }));
    port.comm.StopComm();
}

TEST(CommSend, StopWhileTheOtherSideDoesNotReadDoesNotHang)
{
    CommOnPty port;
    port.comm.StartComm();
    // 65535, the largest length the 16-bit parameter takes; four such blocks stay queued as nobody
    // reads the master.
    const QByteArray block = Pattern(65535);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(port.comm.WriteCommData(block.constData(), static_cast<std::uint16_t>(block.size())));
    EXPECT_FALSE(port.comm.SendDataEmpty());
    // StopComm must return with data still queued and leave the send queue empty.
    port.comm.StopComm();
    EXPECT_TRUE(port.comm.SendDataEmpty());
    EXPECT_EQ(port.hangups, 0);
}

TEST(CommReceive, AWindowThatFallsBehindHoldsTheLineBackAndLosesNothing)
{
    CommOnPty t;
    t.comm.StartComm();
    QByteArray flood(1 << 20, '\0');
    // Byte i is i % 251, so a lost or repeated run of bytes changes the comparison.
    for (qsizetype i = 0; i < flood.size(); ++i)
        flood[i] = static_cast<char>(i % 251);
    std::atomic<qsizetype> written{0};
    std::atomic<bool> giveUp{false};
    // The meter thread writes in pieces of at most 4096 bytes and, when the line takes nothing,
    // waits up to 100 ms for room; giveUp ends it if the receive side stops.
    std::thread meter([&] {
        while (written < flood.size() && !giveUp) {
            const ssize_t n = ::write(t.pty.master(), flood.constData() + written,
                                      static_cast<size_t>(std::min<qsizetype>(flood.size() - written, 4096)));
            if (n > 0) {
                written += n;
            } else {
                pollfd room{t.pty.master(), POLLOUT, 0};
                ::poll(&room, 1, 100);
            }
        }
    });
    // No event is handled meanwhile: the receive thread stops at its limit of waiting chunks,
    // and the line holds the rest back (the meter finds no room).
    const auto lineFull = [&] {
        pollfd room{t.pty.master(), POLLOUT, 0};
        return ::poll(&room, 1, 0) == 0;
    };
    // WaitWithoutEvents leaves queued events unhandled, so no chunk reaches the callback: the wait
    // ends when the whole flood is written, or when the thread holds its limit of chunks and the
    // line is full.
    ASSERT_TRUE(testsupport::WaitWithoutEvents([&] {
        return written == flood.size() || (t.comm.ChunksWaiting() >= TReadThread::kMaxChunksWaiting && lineFull());
    }));
    EXPECT_EQ(t.comm.ChunksWaiting(), TReadThread::kMaxChunksWaiting);
    EXPECT_LT(written.load(), flood.size()) << "the receive thread took the whole flood with nobody handling it";
    // Now events are handled: the waiting chunks are delivered, the line frees and the rest of the
    // flood arrives.
    const bool all = t.waitForBytes(flood.size());
    // The writer is stopped and joined before any assertion can leave the test, since it refers to
    // locals and destroying a joinable std::thread ends the program.
    giveUp = true;
    meter.join();
    ASSERT_TRUE(all) << t.received().size();
    EXPECT_EQ(t.received(), flood);
    t.comm.StopComm();
}

TEST(CommSettings, LineSettingsAreAppliedAtOnceWhileOpen)
{
    CommOnPty port;
    port.comm.StartComm();
    SlaveView view(port.pty.slavePath());

    port.comm.SetBaudRate(19200);
    const termios fast = view.settings();
    EXPECT_EQ(::cfgetospeed(&fast), static_cast<speed_t>(B19200));
    // 12345 has no standard speed constant; GetBaudRate reads it back from the slave.
    port.comm.SetBaudRate(12345); // no Bxxx constant
    EXPECT_EQ(platform::GetBaudRate(view.fd), 12345u);
    port.comm.SetBaudRate(9600);
    EXPECT_EQ(platform::GetBaudRate(view.fd), 9600u);

    // Each setter applies to the open port at once, as read back from the slave below.
    port.comm.SetParity(TParity::Mark);
    port.comm.SetByteSize(TByteSize::_7);
    port.comm.SetStopBits(TStopBits::_2);
    port.comm.SetOutx_XonXoffFlow(true);
    port.comm.SetInx_XonXoffFlow(true);
    port.comm.SetXonChar('Q');
    // A pseudo-terminal always keeps 8 data bits and no parity enable; what it keeps of the
    // rest shows that the settings reached the port.
    const termios t = view.settings();
    // Mark parity shows as PARODD together with CMSPAR.
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD | CMSPAR));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_NE(t.c_iflag & IXON, 0u);
    EXPECT_NE(t.c_iflag & IXOFF, 0u);
    EXPECT_EQ(t.c_cc[VSTART], 'Q');

    // The name is used only at the next open.
    port.comm.SetCommName(QStringLiteral("COM200"));
    EXPECT_TRUE(port.comm.PortOpen());
    port.pty.send("on");
    ASSERT_TRUE(port.waitForBytes(2));
    port.comm.StopComm();
    // The next open uses COM200, which has no link, and fails.
    EXPECT_THROW(port.comm.StartComm(), ECommsError);
}

TEST(CommSettings, TimeoutChangesTakeEffectAtTheNextRead)
{
    CommOnPty port;
    port.comm.StartComm();
    port.pty.send("a");
    ASSERT_TRUE(WaitUntil([&] { return port.chunks.size() == 1; }));
    // The read now pending keeps its 100 ms; the one after it waits 10 minutes between bytes.
    port.comm.SetReadIntervalTimeout(600000);
    port.pty.send("b");
    ASSERT_TRUE(WaitUntil([&] { return port.chunks.size() == 2; }));
    EXPECT_EQ(port.chunks[1], QByteArray("b"));
    port.pty.send("c");
    // Under the new interval "c" stays in the pending read, so after 400 ms still only two chunks
    // have arrived.
    testsupport::ProcessEventsFor(400ms);
    EXPECT_EQ(port.chunks.size(), 2);
    port.comm.StopComm();
}

// The line recording sits where every received byte passes: it holds exactly the chunks the
// owner got, in order, then the hang-up; and a disk that fills stops the recording, never
// the bytes.
TEST(CommLineRecording, HoldsTheChunksTheOwnerGotThenTheHangUpAndAFullDiskStopsOnlyIt)
{
    // Two passes: one with a normal folder, one with the folder on a 64 kB file system that is
    // filled after the recording has begun.
    for (const bool fullDisk : {false, true}) {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("LineRecordings"));
        std::unique_ptr<testsupport::SmallFileSystem> disk;
        if (fullDisk) {
            ASSERT_TRUE(QDir().mkpath(folder));
            disk = std::make_unique<testsupport::SmallFileSystem>(folder, QStringLiteral("64k"));
            if (!disk->Mounted())
                GTEST_SKIP() << "no right to mount a small file system here";
        }
        std::atomic<int> reports{0};
        CommOnPty port;
        TLineRecordingOptions options;
        options.folder = folder;
        options.report = [&](const QString &) { ++reports; };
        // The recording is set before StartComm, after which the recording path is read.
        port.comm.SetLineRecording(options, QStringLiteral("test"));
        port.comm.StartComm();
        const QString path = port.comm.LineRecordingPath();
        ASSERT_FALSE(path.isEmpty());
        // The filler takes the rest of the disk, so the recording's next writes fail.
        if (fullDisk)
            disk->Fill(folder + QStringLiteral("/filler"));

        // Several chunks, the last cut inside a line end; on the small disk far more than fits.
        const int pieces = fullDisk ? 200 : 4;
        QByteArray sent;
        for (int i = 0; i < pieces; ++i) {
            // 200 pieces of 1001 bytes on the small disk, about 200 kB, more than 64 kB can hold;
            // 4 pieces of 31 bytes otherwise.
            const QByteArray piece = QByteArray(fullDisk ? 1000 : 30, static_cast<char>('a' + i % 26)) + "\r";
            port.pty.send(piece);
            sent += piece;
            // 150 ms exceeds the 100 ms gap timeout, so each piece becomes its own chunk; on the
            // small disk 5 ms only spreads the writes.
            testsupport::ProcessEventsFor(fullDisk ? 5ms : 150ms);
        }
        ASSERT_TRUE(port.waitForBytes(sent.size()));
        port.pty.closeMaster();
        ASSERT_TRUE(WaitUntil([&] { return port.hangups == 1; }, 10s));
        port.comm.StopComm();
        EXPECT_EQ(port.received(), sent) << "full disk " << fullDisk;

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString error;
        const auto recording = linerecording::Parse(file.readAll(), error);
        ASSERT_TRUE(recording) << error.toStdString(); // whole records only, also after the failure
        QList<QByteArray> chunks;
        for (const linerecording::Record &record : recording->records) {
            if (record.kind == linerecording::kData)
                chunks << record.bytes;
        }
        if (fullDisk) {
            // One report for the failure, a recording shorter than what was sent, and its data a
            // prefix of what the owner got.
            EXPECT_EQ(reports.load(), 1);
            EXPECT_LT(chunks.join().size(), sent.size());
            EXPECT_TRUE(port.chunks.join().startsWith(chunks.join()));
        } else {
            EXPECT_EQ(reports.load(), 0);
            EXPECT_EQ(chunks, port.chunks);
            EXPECT_EQ(recording->records.back().kind, linerecording::kHangUp);
            // The header's first pair names the port, and the third holds the line settings as
            // baud rate, data bits, parity and stop bits.
            EXPECT_EQ(recording->header[0], (QPair<QString, QString>(QStringLiteral("port"), port.pty.commName())));
            EXPECT_EQ(recording->header[2].second, QStringLiteral("9600 8N1"));
            // Only the user may read the recordings (the bytes are patients' results).
            constexpr int kOwnerGroupOther = 0x7077;
            // The mask keeps Qt's owner, group and other bits and leaves out its separate user
            // bits, so the file must be read-write for its owner only and the folder also
            // executable.
            EXPECT_EQ(QFileInfo(path).permissions() & kOwnerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            EXPECT_EQ(QFileInfo(folder).permissions() & kOwnerGroupOther,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }
}
