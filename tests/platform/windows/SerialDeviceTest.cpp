// The Win32 serial device. The tests with a port need KELO_TEST_COM (for example COM5) naming a
// port whose other end a helper plays: pty-harness.py links a pseudo-terminal as Wine's COM5
// and answers the lines this program writes to stdout ("KELO-PTY send <hex>": write these
// bytes to the port, reply "ok"; "KELO-PTY take <n>": read n bytes from the port, reply
// "got <hex>"; "KELO-PTY line": reply "line <baud> <bits> <N|O|E> <stop bits> <rtscts> <ixon>
// <ixoff>" as the port's Linux end is set) on its stdin. Without the variable those tests are skipped.

#include "platform/ManualResetEvent.h"
#include "platform/SerialDevice.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QLibrary>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

// Win32 error codes (winerror.h, which only the back-end includes).
constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One request to the other end and its answer.
std::string AskOtherEnd(const std::string &request)
{
    std::cout << "KELO-PTY " << request << std::endl;
    std::string answer;
    std::getline(std::cin, answer);
    return answer;
}

void SendFromOtherEnd(const QByteArray &bytes)
{
    ASSERT_EQ(AskOtherEnd("send " + bytes.toHex().toStdString()), "ok");
}

QByteArray AllByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes;
}

class Win32SerialPort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        name_ = qEnvironmentVariable("KELO_TEST_COM");
        if (name_.isEmpty())
            GTEST_SKIP() << "KELO_TEST_COM is not set: no port with a helper at its other end "
                            "(tests/platform/windows/pty-harness.py provides one under Wine)";
        device_ = SerialDevice::Open(ResolveCommDevice(name_, QString()));
        ASSERT_TRUE(device_) << "errno " << errno << ": "
                             << CommOpenErrorText(errno, ResolveCommDevice(name_, QString())).toStdString();
        ASSERT_TRUE(device_->IsCommHandle());
        device_->Claim();
        device_->ApplyLineSettings(TCommLineSettings{});
        device_->Purge(true, true);
    }

    // Reads until count bytes came or a wait of timeoutMs passes with nothing.
    QByteArray ReadBytes(int count, std::int64_t timeoutMs = 3000)
    {
        QByteArray got;
        char buffer[300];
        while (got.size() < count) {
            const std::ptrdiff_t n = device_->Read(buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<qsizetype>(n));
                continue;
            }
            EXPECT_EQ(n, -1);
            EXPECT_EQ(errno, EAGAIN);
            if (n != -1 || errno != EAGAIN)
                break;
            const SerialWaitResult r = device_->Wait(wake_, false, timeoutMs);
            if (r.ready <= 0)
                break;
        }
        return got;
    }

    // Writes all of bytes, waiting for room whenever the device has none; counts the waits.
    void WriteBytes(const QByteArray &bytes)
    {
        writeWaits_ = 0;
        qsizetype position = 0;
        while (position < bytes.size()) {
            const std::ptrdiff_t n = device_->Write(bytes.constData() + position,
                                                    static_cast<std::size_t>(bytes.size() - position));
            if (n > 0) {
                position += n;
                continue;
            }
            ASSERT_EQ(n, -1);
            ASSERT_EQ(errno, EAGAIN);
            ++writeWaits_;
            const SerialWaitResult r = device_->Wait(wake_, true, 5000);
            ASSERT_EQ(r.ready, 1) << "no room within 5 s";
        }
    }

    QString name_;
    std::unique_ptr<SerialDevice> device_;
    ManualResetEvent wake_;
    int writeWaits_ = 0;
};

} // namespace

TEST(Win32SerialNames, CommNamesAreTheSystemsDevicesAndTheFolderIsNotUsed)
{
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM5"), QStringLiteral("C:/KELODATA/ports")),
              QStringLiteral("\\\\.\\COM5"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("com05"), QString()), QStringLiteral("\\\\.\\COM5"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM12"), QString()), QStringLiteral("\\\\.\\COM12"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("CNCA0"), QString()), QStringLiteral("\\\\.\\CNCA0"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("\\\\.\\CNCB0"), QString()), QStringLiteral("\\\\.\\CNCB0"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("C:/dev/port"), QString()), QStringLiteral("C:/dev/port"));
}

TEST(Win32SerialNames, PortNumbersFollowTheSameRulesAsOnLinux)
{
    EXPECT_EQ(CommPortNumber(u"COM5"), 5);
    EXPECT_EQ(CommPortNumber(u"com005"), 5);
    EXPECT_EQ(CommPortNumber(u"COM0"), 0);
    EXPECT_EQ(CommPortNumber(u"COM99999999999"), std::numeric_limits<int>::max());
    EXPECT_FALSE(CommPortNumber(u"COM"));
    EXPECT_FALSE(CommPortNumber(u"COM5a"));
    EXPECT_FALSE(CommPortNumber(u"LPT1"));
}

TEST(Win32SerialOpen, APortThatDoesNotExistTellsTheUserToPlugTheMeterIn)
{
    const QString device = ResolveCommDevice(QStringLiteral("COM199"), QString());
    errno = 0;
    EXPECT_FALSE(SerialDevice::Open(device));
    EXPECT_EQ(errno, kFileNotFound);
    const QString text = CommOpenErrorText(errno, device);
    EXPECT_TRUE(text.contains(QStringLiteral("\\\\.\\COM199"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("plugged in"))) << text.toStdString();
}

TEST(Win32SerialOpen, AccessDeniedSaysAnotherProgramHasThePort)
{
    const QString text = CommOpenErrorText(kAccessDenied, QStringLiteral("\\\\.\\COM3"));
    EXPECT_TRUE(text.startsWith(CommErrorReason(kAccessDenied))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("in use by another program"))) << text.toStdString();
    EXPECT_FALSE(CommOpenErrorText(87, QStringLiteral("\\\\.\\COM3")).contains(QStringLiteral("another program")));
}

TEST(Win32SerialOpen, AFileOrTheNullDeviceIsNotAPort)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("port"));
    testsupport::WriteFileBytes(file, "x");
    const std::unique_ptr<SerialDevice> regular = SerialDevice::Open(file);
    ASSERT_TRUE(regular);
    EXPECT_FALSE(regular->IsCommHandle());
    const std::unique_ptr<SerialDevice> null = SerialDevice::Open(QStringLiteral("\\\\.\\NUL"));
    ASSERT_TRUE(null);
    EXPECT_FALSE(null->IsCommHandle());
}

TEST_F(Win32SerialPort, APortOpenHereCannotBeOpenedAgain)
{
    // Windows' serial drivers refuse a second open; Wine's serial devices are shared like files.
    if (QLibrary(QStringLiteral("ntdll")).resolve("wine_get_version"))
        GTEST_SKIP() << "Wine does not make a serial device exclusive";
    errno = 0;
    EXPECT_FALSE(SerialDevice::Open(ResolveCommDevice(name_, QString())));
    EXPECT_EQ(errno, kAccessDenied);
}

TEST_F(Win32SerialPort, BytesArriveInOrderThroughWaitAndRead)
{
    // Every byte value, XON, XOFF, CR, LF and NUL among them, passes unchanged: the line is raw.
    const QByteArray sent = AllByteValues() + AllByteValues();
    SendFromOtherEnd(sent);
    EXPECT_EQ(ReadBytes(static_cast<int>(sent.size())).toHex(), sent.toHex());
}

TEST_F(Win32SerialPort, NothingToReadIsEagainAndTheTimeoutPasses)
{
    char byte = 0;
    errno = 0;
    EXPECT_EQ(device_->Read(&byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);

    const Clock::time_point start = Clock::now();
    const SerialWaitResult r = device_->Wait(wake_, false, 300);
    const long long elapsed = MsSince(start);
    EXPECT_EQ(r.ready, 0);
    EXPECT_FALSE(r.woken);
    EXPECT_GE(elapsed, 290);
    EXPECT_LT(elapsed, 2000);

    const Clock::time_point zeroStart = Clock::now();
    EXPECT_EQ(device_->Wait(wake_, false, 0).ready, 0);
    EXPECT_LT(MsSince(zeroStart), 200);
}

TEST_F(Win32SerialPort, TheWakeEventEndsAWaitEarly)
{
    std::thread waker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wake_.set();
    });
    const Clock::time_point start = Clock::now();
    const SerialWaitResult r = device_->Wait(wake_, false, 10000);
    const long long elapsed = MsSince(start);
    waker.join();
    EXPECT_EQ(r.ready, 1);
    EXPECT_TRUE(r.woken);
    EXPECT_FALSE(r.closed);
    EXPECT_LT(elapsed, 3000);

    // Already set: no wait at all, for writing too.
    const Clock::time_point again = Clock::now();
    EXPECT_TRUE(device_->Wait(wake_, false, -1).woken);
    EXPECT_TRUE(device_->Wait(wake_, true, -1).woken);
    EXPECT_LT(MsSince(again), 1000);
}

TEST_F(Win32SerialPort, BytesThatCameDuringAWaitEndIt)
{
    std::thread sender([] { SendFromOtherEnd("late"); });
    const SerialWaitResult r = device_->Wait(wake_, false, 10000);
    sender.join();
    EXPECT_EQ(r.ready, 1);
    EXPECT_FALSE(r.woken);
    EXPECT_EQ(ReadBytes(4), QByteArray("late"));
}

TEST_F(Win32SerialPort, PurgeDiscardsWhatTheDriverHolds)
{
    SendFromOtherEnd("discard me");
    ASSERT_EQ(device_->Wait(wake_, false, 3000).ready, 1);
    // The first byte is in; the rest of the same write follows within microseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    device_->Purge(true, false);
    char byte = 0;
    errno = 0;
    EXPECT_EQ(device_->Read(&byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(device_->Wait(wake_, false, 100).ready, 0);

    SendFromOtherEnd("Z");
    EXPECT_EQ(ReadBytes(1), QByteArray("Z"));
}

TEST_F(Win32SerialPort, WritesReachTheOtherEndInOrder)
{
    const QByteArray bytes = AllByteValues();
    WriteBytes(bytes);
    device_->Drain();
    EXPECT_EQ(AskOtherEnd("take 256"), "got " + bytes.toHex().toStdString());
}

TEST_F(Win32SerialPort, AWriteLargerThanTheDriverTakesAtOnceArrivesWhole)
{
    // More than a pseudo-terminal buffers (about 68 KiB on Linux), with the far end reading
    // only after 300 ms: Write answers EAGAIN on the way, Wait for writing ends when there is
    // room again, and no byte is lost or repeated.
    std::mt19937 random(25);
    QByteArray bytes(256 * 1024 + 1, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random() & 0xff);
    std::cout << "KELO-PTY take " << bytes.size() << " 300" << std::endl;
    WriteBytes(bytes);
    device_->Drain();
    std::string answer;
    std::getline(std::cin, answer);
    EXPECT_GT(writeWaits_, 0);
    // Each wait ends with a finished WriteFile of up to 4 KiB; a wait that ended without room
    // would spin through thousands.
    EXPECT_LE(writeWaits_, 200);
    EXPECT_EQ(answer.size(), 4 + 2 * static_cast<std::size_t>(bytes.size()));
    EXPECT_TRUE(answer == "got " + bytes.toHex().toStdString()) << "the bytes differ";
}

TEST_F(Win32SerialPort, LineCountersAreReadAndModemLinesAreEitherThereOrNotSupported)
{
    LineCounters counters;
    counters.frame = 7;
    ASSERT_TRUE(device_->ReadLineCounters(counters)) << "errno " << errno;
    // Nothing went wrong on this line since it was opened.
    EXPECT_EQ(counters.frame, 0u);
    EXPECT_EQ(counters.overrun, 0u);
    EXPECT_EQ(counters.parity, 0u);

    ModemLines lines;
    errno = 0;
    if (!device_->ReadModemLines(lines)) {
        EXPECT_TRUE(errno == ENOTTY || errno == EINVAL) << "errno " << errno << " would read as a device gone";
    }
    // RTS is asked for and the refusal of a pseudo-terminal is quiet.
    device_->SetRts(true);
    device_->SetRts(false);
    SendFromOtherEnd("ok");
    EXPECT_EQ(ReadBytes(2), QByteArray("ok"));
}

// The far end's view without data bits and parity: Linux keeps a pseudo-terminal at 8 bits
// without parity whatever is asked.
std::string SpeedStopBitsAndFlow(const std::string &line)
{
    // "line <baud> <bits> <parity> <stop> <rtscts> <ixon> <ixoff>"
    std::istringstream fields(line);
    std::string word, baud, bits, parity, stop, rtscts, ixon, ixoff;
    fields >> word >> baud >> bits >> parity >> stop >> rtscts >> ixon >> ixoff;
    return word + " " + baud + " stop " + stop + " flow " + rtscts + ixon + ixoff;
}

TEST_F(Win32SerialPort, LineSettingsReachTheDriverAndRestorePutsTheClaimedOnesBack)
{
    EXPECT_EQ(SpeedStopBitsAndFlow(AskOtherEnd("line")), "line 9600 stop 1 flow 000");

    device_->Restore();
    const std::string found = AskOtherEnd("line");
    device_->Claim();

    TCommLineSettings settings;
    settings.BaudRate = 4800;
    settings.ByteSize = TByteSize::_7;
    settings.Parity = TParity::Even;
    settings.ParityCheck = true;
    settings.StopBits = TStopBits::_2;
    settings.Outx_CtsFlow = true;
    settings.RtsControl = TRtsControl::RtsHandshake;
    settings.Outx_XonXoffFlow = true;
    settings.Inx_XonXoffFlow = true;
    device_->ApplyLineSettings(settings);
    EXPECT_EQ(SpeedStopBitsAndFlow(AskOtherEnd("line")), "line 4800 stop 2 flow 111");

    settings.BaudRate = 115200;
    settings.StopBits = TStopBits::_1;
    // Hardware flow ends only when neither direction asks for it (Linux has one flag for both).
    settings.Outx_CtsFlow = false;
    settings.RtsControl = TRtsControl::RtsDisable;
    settings.Inx_XonXoffFlow = false;
    device_->ApplyLineSettings(settings);
    EXPECT_EQ(SpeedStopBitsAndFlow(AskOtherEnd("line")), "line 115200 stop 1 flow 010");

    device_->Restore();
    EXPECT_EQ(AskOtherEnd("line"), found);
    EXPECT_NE(SpeedStopBitsAndFlow(found), "line 115200 stop 1 flow 010");

    // Again changes nothing, and the port still carries bytes.
    device_->Restore();
    EXPECT_EQ(AskOtherEnd("line"), found);
    SendFromOtherEnd("again");
    EXPECT_EQ(ReadBytes(5), QByteArray("again"));
}
