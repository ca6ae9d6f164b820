// The meter simulator against the serial component, over real pseudo-terminals.

#include "support/ChildProcess.h"
#include "support/PtyPair.h"

#include "comm/SerialComm.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::WaitUntil;

namespace {

// The simulator built alongside the tests, found through the build folder macro.
const QString kSimulator = QStringLiteral(KELO_BINARY_DIR "/bin/meter-sim");

// A fixed seed makes the run repeatable, so --print with the same options gives the exact bytes
// the port should carry.
const QStringList kRecordOptions = {
    QStringLiteral("--count"),      QStringLiteral("40"),  QStringLiteral("--seed"),      QStringLiteral("7"),
    QStringLiteral("--second-hct"), QStringLiteral("0.3"), QStringLiteral("--flag-rate"), QStringLiteral("0.3"),
    QStringLiteral("--malformed"),  QStringLiteral("3"),   QStringLiteral("--units"),     QStringLiteral("g/dL,mmol/L,g/L"),
};

// Runs the simulator with --print and the given options and returns its output, the bytes expected
// on the port for the same options.
QByteArray PrintedRecords(const QStringList &options)
{
    return RunForOutput(kSimulator, QStringList{QStringLiteral("--print")} + options);
}

// A TComm on one COM number under a ports folder that collects every received byte and counts
// hang-up requests.
struct Receiver
{
    TComm comm;
    QByteArray bytes;
    int hangups = 0;

    Receiver(const QString &portsFolder, std::uint8_t port)
    {
        comm.SetPortsFolder(portsFolder);
        comm.SetCommPort(port);
        // InputLen 128 only sets the chunk size; the tests compare the joined bytes.
        comm.SetInputLen(128);
        comm.SetOnReceiveData([this](TComm *, const char *buffer, std::uint16_t length) { bytes.append(buffer, length); });
        comm.SetOnRequestHangup([this](TComm *) { ++hangups; });
    }
};

} // namespace

TEST(MeterSimulator, RunArrivesThroughTheComponentByteForByte)
{
    const QByteArray expected = PrintedRecords(kRecordOptions);
    // The run must be large enough to span many chunks of 128 bytes.
    ASSERT_GT(expected.size(), 1000);

    QTemporaryDir ports;
    // The receiver opens COM9 in the temporary ports folder only after the simulator's LINK line
    // has appeared.
    ChildProcess simulator(kSimulator, QStringList{QStringLiteral("--ports-dir"), ports.path(), QStringLiteral("--com"),
                                    QStringLiteral("9"), QStringLiteral("--byte-us"), QStringLiteral("100")} +
                        kRecordOptions);
    ASSERT_FALSE(simulator.waitForLine(QStringLiteral("LINK ")).isEmpty());

    Receiver receiver(ports.path(), 9);
    receiver.comm.StartComm();
    // The wait is on the byte count only; the equality below then checks content and order.
    ASSERT_TRUE(WaitUntil([&] { return receiver.bytes.size() >= expected.size(); }, 60s))
        << receiver.bytes.size() << " of " << expected.size();
    EXPECT_EQ(receiver.bytes, expected);
    // The simulator's SENT line is awaited before the port is closed.
    ASSERT_FALSE(simulator.waitForLine(QStringLiteral("SENT ")).isEmpty());

    // Closing the port ends the simulator, which removes its link.
    receiver.comm.StopComm();
    ASSERT_TRUE(simulator.waitForFinished());
    EXPECT_EQ(simulator.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(ports.filePath(QStringLiteral("COM9"))).isSymLink());
    // A run that ends normally brings no hang-up request; closing from this side is not one.
    EXPECT_EQ(receiver.hangups, 0);
}

TEST(MeterSimulator, ComponentReopensAfterTheSimulatorHasGone)
{
    QTemporaryDir ports;
    const QStringList first = {QStringLiteral("--ports-dir"), ports.path(), QStringLiteral("--com"), QStringLiteral("4"),
                               QStringLiteral("--fast"), QStringLiteral("--count"), QStringLiteral("3")};
    // mid(4) drops --ports-dir, its path, --com and 4, keeping the options that shape the records,
    // so --print gives the same bytes.
    const QByteArray firstRecords = PrintedRecords(first.mid(4));
    // The receiver outlives both simulators, so the second run tests reopening the same component.
    Receiver receiver(ports.path(), 4);
    {
        ChildProcess simulator(kSimulator, first);
        ASSERT_FALSE(simulator.waitForLine(QStringLiteral("LINK ")).isEmpty());
        receiver.comm.StartComm();
        ASSERT_TRUE(WaitUntil([&] { return receiver.bytes.size() >= firstRecords.size(); }, 30s));
        EXPECT_EQ(receiver.bytes, firstRecords);

        // The meter goes away while the port is open (Ctrl+C on the simulator).
        simulator.interrupt();
        ASSERT_TRUE(simulator.waitForFinished());
        EXPECT_EQ(simulator.exitCode(), 0);
        // The simulator's exit reaches the component as exactly one hang-up request, within 10
        // seconds.
        ASSERT_TRUE(WaitUntil([&] { return receiver.hangups == 1; }, 10s));
        EXPECT_FALSE(QFileInfo(ports.filePath(QStringLiteral("COM4"))).isSymLink());
    }
    // The owner closes the port after the hang-up; only then can StartComm be tried again.
    receiver.comm.StopComm();
    EXPECT_THROW(receiver.comm.StartComm(), ECommsError); // no meter now

    const QStringList second = {QStringLiteral("--ports-dir"), ports.path(), QStringLiteral("--com"), QStringLiteral("4"),
                                QStringLiteral("--fast"), QStringLiteral("--count"), QStringLiteral("5"),
                                QStringLiteral("--seed"), QStringLiteral("99")};
    const QByteArray secondRecords = PrintedRecords(second.mid(4));
    ChildProcess simulator(kSimulator, second);
    ASSERT_FALSE(simulator.waitForLine(QStringLiteral("LINK ")).isEmpty());
    // Bytes from the first run are dropped so the comparison covers the second run alone.
    receiver.bytes.clear();
    receiver.comm.StartComm();
    ASSERT_TRUE(WaitUntil([&] { return receiver.bytes.size() >= secondRecords.size(); }, 30s));
    EXPECT_EQ(receiver.bytes, secondRecords);
    receiver.comm.StopComm();
    // Closing the port ends the second simulator as it ended the first in the test above.
    ASSERT_TRUE(simulator.waitForFinished());
}

TEST(MeterSimulator, RepeatSendsAgainAtEveryOpen)
{
    QTemporaryDir ports;
    const QStringList options = {QStringLiteral("--ports-dir"), ports.path(), QStringLiteral("--com"), QStringLiteral("2"),
                                 QStringLiteral("--fast"), QStringLiteral("--repeat"), QStringLiteral("--count"),
                                 QStringLiteral("2")};
    // Takes --fast (index 4) and --count 2 (from index 6), leaving out the port options and
    // --repeat, so --print gives one round's bytes.
    const QByteArray records = PrintedRecords(options.mid(4, 1) + options.mid(6));
    ChildProcess simulator(kSimulator, options);
    ASSERT_FALSE(simulator.waitForLine(QStringLiteral("LINK ")).isEmpty());
    Receiver receiver(ports.path(), 2);
    // Three opens of the same link; each must bring the whole set of records again, from its
    // start.
    for (int round = 0; round < 3; ++round) {
        receiver.bytes.clear();
        receiver.comm.StartComm();
        ASSERT_TRUE(WaitUntil([&] { return receiver.bytes.size() >= records.size(); }, 30s)) << round;
        EXPECT_EQ(receiver.bytes, records) << round;
        receiver.comm.StopComm();
    }
    // The simulator is ended from outside; its link must still be removed.
    simulator.terminate();
    ASSERT_TRUE(simulator.waitForFinished());
    EXPECT_FALSE(QFileInfo(ports.filePath(QStringLiteral("COM2"))).isSymLink());
}

TEST(MeterSimulator, WritesToASerialDeviceGivenByPath)
{
    // A pseudo-terminal's slave stands in for a real port: the test reads the other end.
    PtyPair pty;
    const QStringList options = {QStringLiteral("--count"), QStringLiteral("4"), QStringLiteral("--seed"), QStringLiteral("3")};
    const QByteArray records = PrintedRecords(options);
    ChildProcess simulator(kSimulator, QStringList{QStringLiteral("--device"), pty.slavePath(), QStringLiteral("--start"),
                                                   QStringLiteral("now"), QStringLiteral("--byte-us"), QStringLiteral("50")} +
                                           options);
    // Reads as many bytes as the printed records hold from the master side and compares them
    // whole.
    EXPECT_EQ(pty.receive(records.size()), records);
    ASSERT_TRUE(simulator.waitForFinished());
    EXPECT_EQ(simulator.exitCode(), 0);
}

TEST(MeterSimulator, BadOptionsAreRefused)
{
    // A line recording cut inside its first record.
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("cut.rec"));
    QFile cut(damaged);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The header line and the empty line take 23 bytes, so the cut record starts at offset 23, the
    // place the error is expected to name.
    cut.write(QByteArray("KELO line recording 1\n\n") + QByteArray("\x05\0\0\0D\x09\0ID:", 10));
    cut.close();
    // Each argument list is wrong in one way: an unknown unit, a count that is not a number, --com
    // 3 given alone, a device that does not exist, a date range that ends before it starts, and
    // the damaged recording.
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("--units"), QStringLiteral("oz")}, QStringList{QStringLiteral("--count"), QStringLiteral("x")},
          QStringList{QStringLiteral("--com"), QStringLiteral("3")},
          QStringList{QStringLiteral("--device"), QStringLiteral("/nonexistent/tty")},
          QStringList{QStringLiteral("--from"), QStringLiteral("2024-05-01"), QStringLiteral("--to"), QStringLiteral("2024-04-01")},
          QStringList{QStringLiteral("--replay"), damaged}}) {
        ChildProcess process(kSimulator, arguments);
        ASSERT_TRUE(process.waitForFinished(30s));
        // Exit code 2 with a message on standard error for every bad option list.
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(process.standardError().isEmpty());
        if (arguments.first() == QStringLiteral("--replay")) {
            EXPECT_TRUE(process.standardError().contains("cut.rec is damaged: the record at offset 23 is cut short"))
                << process.standardError().toStdString();
        }
    }
}
