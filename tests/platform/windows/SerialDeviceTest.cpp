// The Win32 serial device. The tests with a port need KELO_TEST_COM naming a port whose other
// end pty-harness.py plays (its header lists the "KELO-PTY" requests this program writes to
// stdout and the answers it reads from stdin); without the variable they are skipped.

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
#include <optional>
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

    // Reads until count bytes came or a wait of 3 s passes with nothing.
    QByteArray ReadBytes(int count)
    {
        QByteArray got;
        char buffer[300];
        while (got.size() < count) {
            const std::ptrdiff_t n = device_->Read(buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<qsizetype>(n));
            } else if (n != -1 || errno != EAGAIN) {
                ADD_FAILURE() << "Read gave " << n << ", errno " << errno;
                break;
            } else if (device_->Wait(wake_, false, 3000).ready <= 0) {
                break;
            }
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
            ASSERT_EQ(device_->Wait(wake_, true, 5000).ready, 1) << "no room within 5 s";
        }
    }

    void ExpectNothingToRead()
    {
        char byte = 0;
        errno = 0;
        EXPECT_EQ(device_->Read(&byte, 1), -1);
        EXPECT_EQ(errno, EAGAIN);
    }

    QString name_;
    std::unique_ptr<SerialDevice> device_;
    ManualResetEvent wake_;
    int writeWaits_ = 0;
};

} // namespace

TEST(Win32SerialNames, CommNamesAreTheSystemsDevicesAndTheFolderIsNotUsed)
{
    const struct
    {
        const char16_t *name;
        std::optional<int> number;
        const char16_t *device;
    } cases[] = {
        {u"COM5", 5, u"\\\\.\\COM5"},          {u"com005", 5, u"\\\\.\\COM5"},
        {u"COM12", 12, u"\\\\.\\COM12"},       {u"COM0", 0, u"\\\\.\\COM0"},
        {u"COM99999999999", std::numeric_limits<int>::max(), u"\\\\.\\COM2147483647"},
        {u"COM", std::nullopt, u"\\\\.\\COM"}, {u"COM5a", std::nullopt, u"\\\\.\\COM5a"},
        {u"LPT1", std::nullopt, u"\\\\.\\LPT1"}, {u"CNCA0", std::nullopt, u"\\\\.\\CNCA0"},
        {u"\\\\.\\CNCB0", std::nullopt, u"\\\\.\\CNCB0"}, {u"C:/dev/port", std::nullopt, u"C:/dev/port"},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(CommPortNumber(name), c.number) << name.toStdString();
        EXPECT_EQ(ResolveCommDevice(name, QStringLiteral("C:/KELODATA/ports")), QString::fromUtf16(c.device));
    }
}

TEST(Win32SerialOpen, FailuresNameTheDeviceAndWhatTheUserCanDo)
{
    const QString device = ResolveCommDevice(QStringLiteral("COM199"), QString());
    errno = 0;
    EXPECT_FALSE(SerialDevice::Open(device));
    EXPECT_EQ(errno, kFileNotFound);
    const QString missing = CommOpenErrorText(errno, device);
    EXPECT_TRUE(missing.contains(device) && missing.contains(QStringLiteral("plugged in"))) << missing.toStdString();
    const QString denied = CommOpenErrorText(kAccessDenied, device);
    EXPECT_TRUE(denied.startsWith(CommErrorReason(kAccessDenied)) &&
                denied.contains(QStringLiteral("in use by another program")))
        << denied.toStdString();
    EXPECT_FALSE(CommOpenErrorText(87, device).contains(QStringLiteral("another program")));
}

TEST(Win32SerialOpen, AFileOrTheNullDeviceIsNotAPort)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::WriteFileBytes(dir.filePath(QStringLiteral("port")), "x");
    for (const QString &path : {dir.filePath(QStringLiteral("port")), QStringLiteral("\\\\.\\NUL")}) {
        const std::unique_ptr<SerialDevice> device = SerialDevice::Open(path);
        ASSERT_TRUE(device) << path.toStdString();
        EXPECT_FALSE(device->IsCommHandle()) << path.toStdString();
    }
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

TEST_F(Win32SerialPort, AWaitEndsAtItsTimeoutOnTheWakeEventOrWhenBytesCome)
{
    ExpectNothingToRead();
    Clock::time_point start = Clock::now();
    SerialWaitResult r = device_->Wait(wake_, false, 300);
    long long elapsed = MsSince(start);
    EXPECT_EQ(r.ready, 0);
    EXPECT_FALSE(r.woken);
    EXPECT_GE(elapsed, 290);
    EXPECT_LT(elapsed, 2000);
    start = Clock::now();
    EXPECT_EQ(device_->Wait(wake_, false, 0).ready, 0);
    EXPECT_LT(MsSince(start), 200);

    std::thread waker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wake_.set();
    });
    start = Clock::now();
    r = device_->Wait(wake_, false, 10000);
    elapsed = MsSince(start);
    waker.join();
    EXPECT_EQ(r.ready, 1);
    EXPECT_TRUE(r.woken);
    EXPECT_FALSE(r.closed);
    EXPECT_LT(elapsed, 3000);
    // Already set: no wait at all, for writing too.
    start = Clock::now();
    EXPECT_TRUE(device_->Wait(wake_, false, -1).woken);
    EXPECT_TRUE(device_->Wait(wake_, true, -1).woken);
    EXPECT_LT(MsSince(start), 1000);

    // Every byte value, XON, XOFF, CR, LF and NUL among them, passes unchanged: the line is raw.
    wake_.reset();
    QByteArray sent;
    for (int i = 0; i < 512; ++i)
        sent.append(static_cast<char>(i & 0xff));
    std::thread sender([&sent] { SendFromOtherEnd(sent); });
    r = device_->Wait(wake_, false, 10000);
    sender.join();
    EXPECT_EQ(r.ready, 1);
    EXPECT_FALSE(r.woken);
    EXPECT_EQ(ReadBytes(static_cast<int>(sent.size())).toHex(), sent.toHex());
}

TEST_F(Win32SerialPort, PurgeDiscardsWhatTheDriverHolds)
{
    SendFromOtherEnd("discard me");
    ASSERT_EQ(device_->Wait(wake_, false, 3000).ready, 1);
    // The first byte is in; the rest of the same write follows within microseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    device_->Purge(true, false);
    ExpectNothingToRead();
    EXPECT_EQ(device_->Wait(wake_, false, 100).ready, 0);

    SendFromOtherEnd("Z");
    EXPECT_EQ(ReadBytes(1), QByteArray("Z"));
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
    EXPECT_TRUE(device_->ReadModemLines(lines) || errno == ENOTTY || errno == EINVAL)
        << "errno " << errno << " would read as a device gone";
    // RTS is asked for and the refusal of a pseudo-terminal is quiet.
    device_->SetRts(true);
    device_->SetRts(false);
    SendFromOtherEnd("ok");
    EXPECT_EQ(ReadBytes(2), QByteArray("ok"));
}

TEST_F(Win32SerialPort, LineSettingsReachTheDriverAndRestorePutsTheClaimedOnesBack)
{
    EXPECT_EQ(SpeedStopBitsAndFlow(AskOtherEnd("line")), "line 9600 stop 1 flow 000");

    device_->Restore();
    const std::string found = AskOtherEnd("line");
    device_->Claim();

    device_->ApplyLineSettings({.BaudRate = 4800, .ParityCheck = true, .Outx_CtsFlow = true, .Outx_XonXoffFlow = true,
                                .Inx_XonXoffFlow = true, .RtsControl = TRtsControl::RtsHandshake,
                                .ByteSize = TByteSize::_7, .Parity = TParity::Even, .StopBits = TStopBits::_2});
    EXPECT_EQ(SpeedStopBitsAndFlow(AskOtherEnd("line")), "line 4800 stop 2 flow 111");
    // Hardware flow ends only when neither direction asks for it (Linux has one flag for both).
    device_->ApplyLineSettings({.BaudRate = 115200, .ParityCheck = true, .Outx_XonXoffFlow = true,
                                .ByteSize = TByteSize::_7, .Parity = TParity::Even});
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
