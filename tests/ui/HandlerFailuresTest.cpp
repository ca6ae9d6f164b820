// Failures inside the main window's handlers, as Qt calls them: an error stops at the edge of
// Qt's event loop and reaches the error box; a worker that fails stops reading without losing
// what was received; the window goes away safely while a storing call is still due.

#include "ProgramFixture.h"

#include "shell/Settings.h"
#include "meter/HBMeter.h"
#include "meter/MeterMessages.h"
#include "meter/MeterTestSupport.h"
#include "platform/Dialogs.h"
#include "store/DataModule.h"
#include "store/DatabaseConnection.h"
#include "store/ResultView.h"
#include "support/TestSupport.h"
#include "ui/TfrmMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

constexpr int kPort = 7;

class WindowFailure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalOption.MeterSet.CommPort = kPort;
        fixture_.CreateDataModule();
        window_ = &fixture_.CreateWindow();
    }

    void Push(int id)
    {
        window_->HBReader->MeterData->Push("2024-03-05", "14:07", QStringLiteral("ID: %1").arg(id), "HB: 14.2g/dL",
                                           "HCT: 42%");
    }
    QByteArray Record(int id)
    {
        return uitest::MeterRecord(QStringLiteral("2024-03-05 14:07"), id, QStringLiteral("14.2g/dL"),
                                   QStringLiteral("42%"));
    }
    // A second connection runs sql on the file (making every write fail, or mending it).
    void OnTheFile(const QString &sql)
    {
        store::DatabaseConnection other;
        other.Open(fixture_.DatabasePath(), store::DatabasePassword());
        other.Execute(sql);
    }
    QStringList Stored() const { return uitest::StoredRecIDs(fixture_.DatabasePath()); }

    // A reader on clock_ in the window, reading from port_.
    bool StartReadingOnTheTestsClock()
    {
        window_->CreateReader(clock_.Source());
        port_.emplace(fixture_.PortsFolder(), kPort);
        window_->btnStart->click();
        return window_->lb_StartRead;
    }

    // Before the fixture: the window's reader reads the clock until it goes.
    metertest::FakeClock clock_{1000};
    std::optional<uitest::MeterPort> port_;
    uitest::ProgramFixture fixture_;
    TfrmMain *window_ = nullptr;
};

using HandlerFailure = WindowFailure;
using Shutdown = WindowFailure;

// A handler that throws, called the way Qt calls it (a command through its signal, a posted
// message): nothing leaves the call, the error box shows the error, the window stays usable.
TEST_F(HandlerFailure, AnErrorStopsAtQtsEdgeInTheErrorBox)
{
    Push(1);
    window_->SaveReceivedRecords();
    OnTheFile(QStringLiteral("ALTER TABLE result_log RENAME TO away"));
    fixture_.dialogs.boxAnswers = {platform::IDYES};
    EXPECT_NO_THROW(window_->mnuClear->trigger());
    ASSERT_EQ(fixture_.dialogs.errors.size(), 1u);
    EXPECT_EQ(window_->iTotalCount, 1);   // Clear failed: the counters stay
    OnTheFile(QStringLiteral("ALTER TABLE away RENAME TO result_log"));

    OnTheFile(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON result_log BEGIN SELECT RAISE(ABORT, 'full'); END"));
    Push(2);
    ASSERT_TRUE(platform::PostMessage(window_->Handle(), WM_RECORDS_READY, 1, 1));
    EXPECT_NO_THROW(QCoreApplication::processEvents());
    ASSERT_EQ(fixture_.dialogs.errors.size(), 2u);
    EXPECT_EQ(DM->qryResultLog->PendingCount(), 1);

    // Mended, the next write takes the result the failure kept.
    OnTheFile(QStringLiteral("DROP TRIGGER refuse"));
    window_->SaveReceivedRecords();
    EXPECT_EQ(Stored(), (QStringList{"1", "2"}));
}

// The worker fails on the first record of a download (its clock throws, as running out of
// memory would): the log names the record it held, the records queued behind it are stored,
// reading stops, the user is told, and the next Start reads with a new worker.
TEST_F(HandlerFailure, AWorkerThatFailsStopsReadingStoresTheRestAndTheNextStartWorks)
{
    ASSERT_TRUE(StartReadingOnTheTestsClock());

    clock_.HoldNextRead();
    port_->Send(Record(1) + Record(2) + Record(3));
    ASSERT_TRUE(WaitUntil([&] { return clock_.Holding() && window_->HBReader->Buffer()->Count() == 2; }));
    clock_.ThrowOnNextRead();
    clock_.Release();
    ASSERT_TRUE(WaitUntil([&] { return !window_->lb_StartRead; })) << "reading went on without a worker";
    EXPECT_EQ(Stored(), (QStringList{"2", "3"}));
    EXPECT_EQ(window_->btnStart->text(), QStringLiteral("Start"));
    ASSERT_EQ(fixture_.dialogs.boxes.size(), 1u);
    EXPECT_TRUE(fixture_.dialogs.boxes[0].text.startsWith(QStringLiteral("Reading was stopped")));
    EXPECT_TRUE(fixture_.dialogs.boxes[0].text.contains(QStringLiteral("clock failed")));
    const QByteArray log = testsupport::ReadFileBytes(fixture_.LogPath());
    EXPECT_TRUE(log.contains("The reader's worker ended: clock failed; record dropped")) << log.toStdString();
    EXPECT_TRUE(log.contains("ID: 0001")) << log.toStdString();

    window_->btnStart->click();
    ASSERT_TRUE(window_->lb_StartRead);
    port_->Send(Record(4));
    ASSERT_TRUE(WaitUntil([&] { return window_->iTotalCount == 3; }));
    window_->btnStart->click();
    EXPECT_EQ(Stored(), (QStringList{"2", "3", "4"}));
}

// The window goes while reading, with a storing call due on its timer and the worker busy for
// a while: no handler runs on the half-destroyed window, and what was received is stored.
TEST_F(Shutdown, TheWindowGoesWhileAStoringCallIsDueAndReceivedResultsAreKept)
{
    ASSERT_TRUE(StartReadingOnTheTestsClock());

    // The worker is held inside a record for longer than the storing timer's wait.
    clock_.HoldNextRead();
    port_->Send(Record(3));
    ASSERT_TRUE(WaitUntil([&] { return clock_.Holding(); }));

    // One call stores, the next entry comes within the grid's refresh time: its call is due on
    // the storing timer.
    Push(1);
    window_->WMRecordsReady(0, 0);
    ASSERT_EQ(window_->iTotalCount, 1);
    Push(2);
    window_->WMRecordsReady(0, 0);
    ASSERT_EQ(window_->iTotalCount, 1);
    std::thread release([&] {
        std::this_thread::sleep_for(300ms);
        clock_.Release();
    });
    fixture_.DestroyWindow();
    release.join();
    EXPECT_EQ(Stored(), (QStringList{"1", "2", "3"}));
}

} // namespace
