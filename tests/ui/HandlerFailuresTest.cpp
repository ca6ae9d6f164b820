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
#include "ui/TStatusBar.h"
#include "ui/TfrmMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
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

// Each case makes a handler throw and calls it the way Qt does; nothing may leave the call,
// the error box shows the error once, and the window is left as the handler's contract says.
TEST_F(HandlerFailure, AnErrorStopsAtQtsEdgeInTheErrorBoxAndLeavesTheWindowConsistent)
{
    const QString refuseInserts =
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON result_log BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        std::function<void()> callAsQtDoes;
        std::function<void()> expect;
    };
    port_.emplace(fixture_.PortsFolder(), kPort);
    const Case cases[] = {
        {"Clear Data on a table that cannot be emptied",
         [&] {
             Push(1);
             window_->SaveReceivedRecords();
             OnTheFile(QStringLiteral("ALTER TABLE result_log RENAME TO away"));
             fixture_.dialogs.boxAnswers = {platform::IDYES};
         },
         [&] { window_->mnuClear->trigger(); },
         [&] {
             EXPECT_EQ(window_->iTotalCount, 1);
             OnTheFile(QStringLiteral("ALTER TABLE away RENAME TO result_log"));
         }},
        {"a storing message whose batch cannot be written",
         [&] {
             OnTheFile(refuseInserts);
             Push(2);
             ASSERT_TRUE(platform::PostMessage(window_->Handle(), WM_RECORDS_READY, 1, 1));
         },
         [&] { QCoreApplication::processEvents(); },
         [&] {
             EXPECT_EQ(DM->qryResultLog->PendingCount(), 1);
             EXPECT_EQ(window_->HBReader->MeterData->Count(), 0);
         }},
        {"Stop whose batch cannot be written",
         [&] {
             window_->btnStart->click();
             ASSERT_TRUE(window_->lb_StartRead);
             Push(3);
         },
         [&] { window_->btnStart->click(); },
         [&] {
             EXPECT_FALSE(window_->lb_StartRead);
             EXPECT_EQ(window_->btnStart->text(), QStringLiteral("Start"));
             EXPECT_EQ(window_->StatBar->PanelText(1), QString());
             EXPECT_EQ(DM->qryResultLog->PendingCount(), 2);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t errorsBefore = fixture_.dialogs.errors.size();
        c.arrange();
        EXPECT_NO_THROW(c.callAsQtDoes());
        ASSERT_EQ(fixture_.dialogs.errors.size(), errorsBefore + 1);
        EXPECT_FALSE(fixture_.dialogs.errors.back().isEmpty());
        c.expect();
    }
    // Mended, the next write takes every result the failures kept.
    OnTheFile(QStringLiteral("DROP TRIGGER refuse"));
    window_->SaveReceivedRecords();
    EXPECT_EQ(Stored(), (QStringList{"1", "2", "3"}));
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
