// Storing received results: the decoded entries in the columns of the result table, skipped
// entries, counters and status text, a log that cannot be written, a batch that cannot be
// written; and Clear Data. The decoding itself is tested in tests/meter/ResultEntryTest.cpp.

#include "ProgramFixture.h"

#include "shell/Settings.h"
#include "comm/SerialComm.h"
#include "meter/HBMeter.h"
#include "platform/DateTime.h"
#include "store/DataModule.h"
#include "store/DatabaseConnection.h"
#include "store/DatabaseError.h"
#include "store/ResultLogSchema.h"
#include "store/ResultView.h"
#include "ui/TDBGrid.h"
#include "ui/TStatusBar.h"
#include "ui/TfrmMain.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QAction>
#include <QHeaderView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using store::ResultColumn;
using uitest::ProgramFixture;

// Each test gets a data module and window on a fresh database. Results are pushed straight into
// the reader's queue, with no serial port involved.
class SaveReceived : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture_.CreateDataModule();
        window_ = &fixture_.CreateWindow();
    }

    void Push(const QString &date, const QString &time, const QString &id, const QString &hb, const QString &hct)
    {
        // Fields are queued as the meter's lines would be; SaveReceivedRecords drains this queue.
        window_->HBReader->MeterData->Push(date, time, id, hb, hct);
    }

    store::ResultView &View() { return *DM->qryResultLog; }
    int Rows() { return View().RecordCount(); }
    QVariant Value(int row, ResultColumn column) { return View().Value(row, static_cast<int>(column)); }
    QString Text(int row, ResultColumn column) { return Value(row, column).toString(); }
    // An invalid QVariant is how the view reports a database NULL.
    bool IsNull(int row, ResultColumn column) { return !Value(row, column).isValid(); }

    // A second connection renames the table away (every write then fails) or back.
    void RenameTable(const QString &from, const QString &to)
    {
        // A separate connection alters the file behind the window's back, so the window's own view
        // sees the change only when it next writes.
        store::DatabaseConnection other;
        other.Open(fixture_.DatabasePath(), store::DatabasePassword());
        other.Execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to));
    }

    ProgramFixture fixture_;
    TfrmMain *window_ = nullptr;
};

TEST_F(SaveReceived, ThreeGoodEntriesAreStoredCountedAndWrittenToTheFile)
{
    Push("2024-03-05", "14:07", "ID: 0007", "HB: 14.2g/dL", "HCT: 42%");
    Push("2024-03-05", "14:08", "ID: 0008", "HB: 13.1g/dL", "HCT: 39%");
    Push("2024-03-06", "09:00", "ID: 0009", "HB: 12.0g/dL", "HCT: 36%");
    EXPECT_TRUE(window_->SaveReceivedRecords());
    // The queue is drained by the save.
    EXPECT_EQ(window_->HBReader->MeterData->Count(), 0);
    EXPECT_EQ(window_->iCurrentCount, 3);
    EXPECT_EQ(window_->iTotalCount, 3);
    // The text reads current/total: three entries in this call out of three in all.
    EXPECT_EQ(window_->StatBar->PanelText(0), QStringLiteral("Processing 3/3"));
    // No rows are pending, meaning all three reached the file; StoredRecIDs confirms it through
    // its own connection.
    EXPECT_EQ(View().PendingCount(), 0);
    EXPECT_EQ(uitest::StoredRecIDs(fixture_.DatabasePath()), (QStringList{"7", "8", "9"}));
    EXPECT_EQ(window_->GridRec->model()->rowCount(), 3);
    EXPECT_EQ(window_->GridRec->CellText(2, 0), QStringLiteral("9"));

    // A later call that finds the queue empty only refreshes the text.
    window_->iCurrentCount = 0;
    // Calling again with an empty queue adds no rows; it only rewrites the text with the reset
    // current count and the kept total, "Processing 0/3".
    EXPECT_TRUE(window_->SaveReceivedRecords());
    EXPECT_EQ(window_->StatBar->PanelText(0), QStringLiteral("Processing 0/3"));
    EXPECT_EQ(Rows(), 3);
}

// What goes into each column is decided by DecodeResultEntry (tests/meter); here: that each
// decoded value lands in its own column, and that an empty ID leaves the test number unset.
TEST_F(SaveReceived, EveryColumnIsSetFromTheDecodedEntry)
{
    Push("2024-03-05", "14:07", "ID:0007", "HB:  ab12.5cd", "HCT: L 45 zz--");
    Push("2024-03-05", "14:08", "", "HB: --", "HCT: --");
    window_->SaveReceivedRecords();
    ASSERT_EQ(Rows(), 2);

    EXPECT_EQ(Text(0, ResultColumn::fRecID), QStringLiteral("7"));
    EXPECT_EQ(Text(0, ResultColumn::fHB_Flag), QStringLiteral("ab"));
    EXPECT_EQ(Text(0, ResultColumn::fHB), QStringLiteral("12.5"));
    EXPECT_EQ(Text(0, ResultColumn::fHB_Unit), QStringLiteral("cd"));
    EXPECT_EQ(Text(0, ResultColumn::fHCT_Flag), QStringLiteral("L "));
    EXPECT_EQ(Text(0, ResultColumn::fHCT), QStringLiteral("45"));
    EXPECT_EQ(Text(0, ResultColumn::fHCT_Unit), QStringLiteral(" zz"));
    EXPECT_EQ(Text(0, ResultColumn::fHB_Txt), QStringLiteral("HB:  ab12.5cd"));
    EXPECT_EQ(Text(0, ResultColumn::fHCT_Txt), QStringLiteral("HCT: L 45 zz--"));
    EXPECT_EQ(Text(0, ResultColumn::fDateTime_Txt), QStringLiteral("2024-03-05 14:07"));
    EXPECT_DOUBLE_EQ(Value(0, ResultColumn::fDateTime).toDouble(), *platform::EncodeDateTime(2024, 3, 5, 14, 7, 0));
    EXPECT_LT(std::fabs(Value(0, ResultColumn::fTransferTime).toDouble() - platform::Now()), 1.0 / 24);

    // The second entry's empty ID leaves the test number NULL, not zero.
    EXPECT_TRUE(IsNull(1, ResultColumn::fRecID));
    EXPECT_EQ(Text(1, ResultColumn::fHCT), QString());
    EXPECT_EQ(Text(1, ResultColumn::fHCT_Unit), QStringLiteral("--"));
    EXPECT_EQ(Text(1, ResultColumn::fHCT_Flag), QString());
    EXPECT_EQ(Text(1, ResultColumn::fHB_Flag), QStringLiteral("--"));

    // The title takes the stored unit as it is, directly after the word.
    window_->UpdateColumnTitles();
    // The unit is appended in parentheses with no space, "Hemoglobin(cd)", whatever text the unit
    // holds.
    EXPECT_EQ(window_->GridRec->Column(3).Title, QStringLiteral("Hemoglobin(cd)"));
}

TEST_F(SaveReceived, EntriesWithBadDatesAreSkippedAloneAndNotCounted)
{
    Push("2020-1-2", "10:15", "ID: 1", "HB: 12g/dL", "HCT: 40%");       // too short
    Push("2020-02-30", "10:15", "ID: 2", "HB: 12g/dL", "HCT: 40%");     // stored with the zero date
    Push("20x0-01-02", "10:15", "ID: 3", "HB: 12g/dL", "HCT: 40%");     // year not numeric
    Push("2024/02/29", "23:59:30", "ID: 4", "HB: 12g/dL", "HCT: 40%");
    window_->SaveReceivedRecords();

    // Only the Feb 30 entry and the slash-separated entry are stored. The other two are skipped
    // and neither counted nor left pending.
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(View().PendingCount(), 0);
    EXPECT_EQ(window_->iCurrentCount, 2);
    EXPECT_EQ(window_->iTotalCount, 2);
    EXPECT_EQ(window_->StatBar->PanelText(0), QStringLiteral("Processing 2/2"));
    EXPECT_EQ(uitest::StoredRecIDs(fixture_.DatabasePath()), (QStringList{"2", "4"}));
    // An impossible day keeps only the time part: the stored value equals EncodeTime(10, 15, 0), a
    // zero date plus 10:15.
    EXPECT_DOUBLE_EQ(Value(0, ResultColumn::fDateTime).toDouble(), *platform::EncodeTime(10, 15, 0));
}

TEST_F(SaveReceived, EveryEntryIsLogged)
{
    Push("2024-03-05", "14:07", "ID: 0007", "HB: 14.2g/dL", "HCT: 42%");
    Push("2020-1-2", "10:15", "ID: 2", "HB: 12g/dL", "HCT: 40%");
    window_->SaveReceivedRecords();
    QFile log(fixture_.LogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Each received entry is logged as "Received:" followed by its fields, one per CRLF-ended
    // line.
    EXPECT_TRUE(text.contains("Received:2024-03-05\r\n14:07\r\nID: 0007\r\nHB: 14.2g/dL\r\nHCT: 42%\r\n"));
    // A skipped entry is logged too, with why it was not stored: the log shows what arrived.
    EXPECT_TRUE(text.contains("Received:2020-1-2\r\n10:15\r\n"));
    EXPECT_TRUE(text.contains("Not stored (the date cannot be read): ID \"ID: 2\", date \"2020-1-2\", time "
                              "\"10:15\", HB \"HB: 12g/dL\", HCT \"HCT: 40%\""))
        << text.toStdString();
    // The good entry adds no "Not stored" line, so exactly one appears.
    EXPECT_EQ(text.count("Not stored"), 1);
}

TEST_F(SaveReceived, ALogThatCannotBeWrittenCostsNoResultAndIsReportedOncePerCall)
{
    // A folder where the log file should be: no line can be appended.
    QFile::remove(fixture_.LogPath());
    // A folder made at the log's path leaves nowhere to append log lines.
    ASSERT_TRUE(QDir().mkpath(fixture_.LogPath()));

    Push("2024-03-05", "14:07", "ID: 1", "HB: 14.2g/dL", "HCT: 42%");
    Push("2024-03-05", "14:08", "ID: 2", "HB: 13.1g/dL", "HCT: 39%");
    Push("2024-03-05", "14:09", "ID: 3", "HB: 12.0g/dL", "HCT: 36%");
    // Storing still succeeds and all three results reach the file despite the failing log.
    EXPECT_TRUE(window_->SaveReceivedRecords());
    EXPECT_EQ(uitest::StoredRecIDs(fixture_.DatabasePath()), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(window_->iTotalCount, 3);
    // Three failed log writes in one call give a single error box.
    ASSERT_EQ(fixture_.dialogs.errors.size(), 1u);
    EXPECT_FALSE(fixture_.dialogs.errors[0].isEmpty());

    Push("2024-03-05", "14:10", "ID: 4", "HB: 14.2g/dL", "HCT: 42%");
    window_->SaveReceivedRecords();
    // A second call reports again: one box per call, not one per run.
    EXPECT_EQ(fixture_.dialogs.errors.size(), 2u);
    EXPECT_EQ(Rows(), 4);
    // The wait cursor is removed even after the error box.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Answers the error box by letting more results arrive meanwhile, as the box's own event loop
// would.
class NestedArrival : public testsupport::ScriptedDialogs
{
public:
    // Set by the test before any box can appear.
    TfrmMain *window = nullptr;
    void ErrorBox(const QString &message) override
    {
        ScriptedDialogs::ErrorBox(message);
        // Only the first box triggers the nested save; without this guard each nested call's own
        // box would start another one.
        if (errors.size() == 1) {
            window->HBReader->MeterData->Push("2024-03-05", "14:11", "ID: 5", "HB: 1g/dL", "HCT: 1%");
            window->SaveReceivedRecords();
        }
    }
};

// The nested save runs while the outer call is still inside its error box. The test expects it to
// store ID 5 without a second box.
TEST_F(SaveReceived, ResultsArrivingWhileTheLogErrorIsShownAreStoredWithoutAnotherBox)
{
    QFile::remove(fixture_.LogPath());
    ASSERT_TRUE(QDir().mkpath(fixture_.LogPath()));
    NestedArrival nested;
    nested.window = window_;
    Push("2024-03-05", "14:07", "ID: 1", "HB: 14.2g/dL", "HCT: 42%");
    window_->SaveReceivedRecords();
    EXPECT_EQ(nested.errors.size(), 1u);
    EXPECT_EQ(uitest::StoredRecIDs(fixture_.DatabasePath()), (QStringList{"1", "5"}));
}

TEST_F(SaveReceived, ABatchThatCannotBeWrittenStaysPendingAndTheDisplayIsRestored)
{
    // With the table renamed away, every insert into result_log fails.
    RenameTable("result_log", "result_log_away");
    Push("2024-03-05", "14:07", "ID: 1", "HB: 14.2g/dL", "HCT: 42%");
    Push("2024-03-05", "14:08", "ID: 2", "HB: 13.1g/dL", "HCT: 39%");
    // The error reaches the caller, but the rows stay pending in the view rather than being lost.
    EXPECT_THROW(window_->SaveReceivedRecords(), store::DatabaseError);
    EXPECT_EQ(View().PendingCount(), 2);
    // Display updates and the cursor are restored even though the call threw.
    EXPECT_FALSE(View().DisplayUpdatesDisabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The rows are shown and counted although not yet in the file.
    EXPECT_EQ(window_->GridRec->model()->rowCount(), 2);
    EXPECT_EQ(window_->iTotalCount, 2);

    // Once the table is back, the next call writes the two pending rows together with the new one,
    // in order: 1, 2, 3.
    RenameTable("result_log_away", "result_log");
    Push("2024-03-05", "14:09", "ID: 3", "HB: 12.0g/dL", "HCT: 36%");
    EXPECT_TRUE(window_->SaveReceivedRecords());
    EXPECT_EQ(View().PendingCount(), 0);
    EXPECT_EQ(uitest::StoredRecIDs(fixture_.DatabasePath()), (QStringList{"1", "2", "3"}));
}

TEST_F(SaveReceived, ClearAnsweredNoChangesNothingYesEmptiesTableTitlesAndCounters)
{
    Push("2024-03-05", "14:07", "ID: 1", "HB: 14.2g/dL", "HCT: 42%");
    Push("2024-03-05", "14:08", "ID: 2", "HB: 13.1g/dL", "HCT: 39%");
    window_->SaveReceivedRecords();
    window_->UpdateColumnTitles();
    // The title carries the unit of the stored results.
    EXPECT_EQ(window_->GridRec->Column(3).Title, QStringLiteral("Hemoglobin(g/dL)"));

    // With No, the question is asked once and nothing changes: rows and total stay as they were.
    fixture_.dialogs.boxAnswers = {platform::IDNO};
    window_->mnuClear->trigger();
    ASSERT_EQ(fixture_.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fixture_.dialogs.boxes[0].text, QStringLiteral("Are you sure you want to clear data?"));
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(window_->iTotalCount, 2);

    fixture_.dialogs.boxAnswers = {platform::IDYES};
    // The toolbar button and the menu item lead to the same clear.
    window_->btnClear->click();
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(window_->GridRec->model()->rowCount(), 0);
    EXPECT_TRUE(uitest::StoredRecIDs(fixture_.DatabasePath()).isEmpty());
    // Titles lose their units once no stored result remains.
    EXPECT_EQ(window_->GridRec->Column(3).Title, QStringLiteral("Hemoglobin"));
    EXPECT_EQ(window_->GridRec->Column(4).Title, QStringLiteral("Hematocrit"));
    EXPECT_EQ(window_->iCurrentCount, 0);
    EXPECT_EQ(window_->iTotalCount, 0);

    // Clearing an empty table succeeds as well.
    fixture_.dialogs.boxAnswers = {platform::IDYES};
    // The handler is called directly on an already empty table and must not fail.
    window_->btnClearClick(window_->btnClear);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(SaveReceived, ClearThatFailsKeepsTheCounters)
{
    Push("2024-03-05", "14:07", "ID: 1", "HB: 14.2g/dL", "HCT: 42%");
    window_->SaveReceivedRecords();
    RenameTable("result_log", "result_log_away");
    fixture_.dialogs.boxAnswers = {platform::IDYES};
    // The clear throws with the table renamed away, and the stored total is kept, since nothing
    // was deleted.
    EXPECT_THROW(window_->btnClearClick(window_->btnClear), store::DatabaseError);
    EXPECT_EQ(window_->iTotalCount, 1);
    RenameTable("result_log_away", "result_log");
    // After the rename back, the row is still in the file.
    EXPECT_EQ(uitest::StoredRecIDs(fixture_.DatabasePath()), QStringList{"1"});
}

// Rows whose write failed (every insert refused, as on a full disk) are results the user sees;
// Clear Data deletes them with the stored ones, and they never come back.
TEST_F(SaveReceived, ClearAlsoDropsRowsWhoseWriteFailed)
{
    Push("2024-03-05", "14:07", "ID: 1", "HB: 14.2g/dL", "HCT: 42%");
    window_->SaveReceivedRecords();
    store::DatabaseConnection other;
    other.Open(fixture_.DatabasePath(), store::DatabasePassword());
    // The trigger makes the database refuse every insert while leaving the table in place.
    other.Execute("CREATE TRIGGER refuse BEFORE INSERT ON result_log BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    Push("2024-03-05", "14:08", "ID: 2", "HB: 13.1g/dL", "HCT: 39%");
    Push("2024-03-05", "14:09", "ID: 3", "HB: 12.0g/dL", "HCT: 36%");
    EXPECT_THROW(window_->SaveReceivedRecords(), store::DatabaseError);
    // Both new rows are pending, visible in the grid but not in the file.
    ASSERT_EQ(View().PendingCount(), 2);

    fixture_.dialogs.boxAnswers = {platform::IDYES};
    window_->btnClearClick(window_->btnClear);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(View().PendingCount(), 0);
    EXPECT_EQ(window_->GridRec->model()->rowCount(), 0);
    EXPECT_EQ(window_->iTotalCount, 0);

    // Inserts are allowed again. If the dropped pending rows had survived, they would be written
    // here along with ID 4.
    other.Execute("DROP TRIGGER refuse");
    Push("2024-03-05", "14:10", "ID: 4", "HB: 14.2g/dL", "HCT: 42%");
    EXPECT_TRUE(window_->SaveReceivedRecords());
    EXPECT_EQ(uitest::StoredRecIDs(fixture_.DatabasePath()), QStringList{"4"});
}

TEST_F(SaveReceived, TitlesKeepTheNewestNonEmptyUnit)
{
    Push("2024-03-05", "14:07", "ID: 1", "HB: 14.2g/dL", "HCT: 42%");
    window_->SaveReceivedRecords();
    Push("2024-03-05", "14:08", "ID: 2", "HB: 8.1mmol/L", "HCT: 39%");
    window_->SaveReceivedRecords();
    window_->UpdateColumnTitles();
    EXPECT_EQ(window_->GridRec->Column(3).Title, QStringLiteral("Hemoglobin(mmol/L)"));
    // An entry with no units leaves the HB title at the newest non-empty unit, mmol/L, and HCT
    // keeps % from the earlier entries.
    Push("2024-03-05", "14:09", "ID: 3", "HB: 8.1", "HCT: 39");
    window_->SaveReceivedRecords();
    window_->UpdateColumnTitles();
    EXPECT_EQ(window_->GridRec->Column(3).Title, QStringLiteral("Hemoglobin(mmol/L)"));
    EXPECT_EQ(window_->GridRec->Column(4).Title, QStringLiteral("Hematocrit(%)"));
    // The model's header data matches the column title, so what the grid draws agrees with the
    // Column record.
    EXPECT_EQ(window_->GridRec->model()->headerData(3, Qt::Horizontal).toString(),
              QStringLiteral("Hemoglobin(mmol/L)"));
}

TEST_F(SaveReceived, GridSetUpAndTheWidthRuleOnTheResultView)
{
    TDBGrid &grid = *window_->GridRec;
    // The grid's options are checked as a whole value.
    EXPECT_EQ(grid.Options(), 3444u);
    ASSERT_EQ(grid.ColumnCount(), 5);
    const QStringList fields{"fRecID", "fDate_C", "fTime_C", "fHB_C", "fHCT_C"};
    const QStringList titles{"Test Number", "Date", "Time", "Hemoglobin", "Hematocrit"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(grid.Column(i).FieldName, fields[i]);
        EXPECT_EQ(grid.Column(i).Title, titles[i]);
        EXPECT_EQ(grid.Column(i).Alignment, Qt::AlignHCenter);
        EXPECT_EQ(grid.Column(i).TitleAlignment, Qt::AlignHCenter);
    }
    EXPECT_EQ(grid.DefaultRowHeight(), 25);
    EXPECT_EQ(grid.TitleRowHeight(), 23);
    EXPECT_EQ(grid.TitleFontSize(), 10);
    // The grid is bound to the data module's result data source.
    EXPECT_EQ(grid.DataSource(), DM->DSResultLog.get());

    // The worked example: outer 1008, client 1006.
    TDBGrid probe;
    // The probe grid uses the same options and data source as the real grid, but a fixed size, so
    // the width rule can be checked with exact numbers.
    probe.SetOptions(grid.Options());
    probe.SetDataSource(DM->DSResultLog.get());
    std::vector<TColumn> columns(5);
    probe.SetColumns(columns);
    probe.resize(1008, 300);
    probe.show();
    ASSERT_EQ(probe.ClientWidth(), 1006);
    window_->FitGridColumns(probe);
    // With no rows, four columns of 196 plus a last one of 215 use 999 of the 1006 client pixels.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(probe.ColumnWidth(i), 196);
    EXPECT_EQ(probe.ColumnWidth(4), 215);
    Push("2024-03-05", "14:07", "ID: 1", "HB: 14.2g/dL", "HCT: 42%");
    window_->SaveReceivedRecords();
    window_->FitGridColumns(probe);
    EXPECT_EQ(probe.ColumnWidth(4), 215);
    Push("2024-03-05", "14:08", "ID: 2", "HB: 14.2g/dL", "HCT: 42%");
    window_->SaveReceivedRecords();
    window_->FitGridColumns(probe);
    // The rule depends on the number of rows: one row keeps the last column at 215, two rows bring
    // it to 199.
    EXPECT_EQ(probe.ColumnWidth(4), 199);

    // A column dragged wider returns to the rule at the next refresh.
    probe.SetColumnWidth(0, 400);
    window_->FitGridColumns(probe);
    // A manual drag is not kept: the next fit restores 196.
    EXPECT_EQ(probe.ColumnWidth(0), 196);
}

TEST_F(SaveReceived, RowsAreShownInTheOrderTheyWereStored)
{
    Push("2024-03-07", "14:07", "ID: 30", "HB: 14.2g/dL", "HCT: 42%");
    Push("2023-01-01", "08:00", "ID: 10", "HB: 14.2g/dL", "HCT: 42%");
    window_->SaveReceivedRecords();
    Push("2022-01-01", "08:00", "ID: 20", "HB: 14.2g/dL", "HCT: 42%");
    window_->SaveReceivedRecords();
    auto gridIds = [&] {
        QStringList ids;
        for (int row = 0; row < window_->GridRec->model()->rowCount(); ++row)
            ids << window_->GridRec->CellText(row, 0);
        return ids;
    };
    // Rows appear in storage order, not sorted by date or ID.
    EXPECT_EQ(gridIds(), (QStringList{"30", "10", "20"}));

    // Any other order is undone by the next press of Start/Stop, even one that fails to open
    // the port (COM99 does not exist).
    View().SetSort(QStringLiteral("fRecID"));
    EXPECT_EQ(gridIds(), (QStringList{"10", "20", "30"}));
    GlobalOption.MeterSet.CommPort = 99;
    // The reader is pointed at port 99, which has no device, so Start fails.
    window_->HBReader->Setcomm(99, 9600, TParity::None, TByteSize::_8, TStopBits::_1);
    EXPECT_THROW(window_->btnStartClick(window_->btnStart), ECommsError);
    // The order is reset to FID even though the port never opened, so the reset is done before the
    // open.
    EXPECT_EQ(View().Sort(), QStringLiteral("FID"));
    EXPECT_EQ(gridIds(), (QStringList{"30", "10", "20"}));
}

#ifndef _WIN32 // reads from a pseudo-terminal as the meter's port (Linux only)
// While reading, results that follow a call soon wait for one call of their own; a flood no
// call can take in its time is taken call after call without further messages; Stop takes
// what still waits.
TEST_F(SaveReceived, WhileReadingResultsThatFollowSoonAreStoredTogetherAndNoneIsLeftWaiting)
{
    using testsupport::WaitUntil;
    // Both the setting and the reader use port 7, the number under which the pseudo-terminal is
    // linked.
    GlobalOption.MeterSet.CommPort = 7;
    window_->HBReader->Setcomm(7, 9600, TParity::None, TByteSize::_8, TStopBits::_1);
    uitest::MeterPort port(fixture_.PortsFolder(), 7);
    window_->btnStartClick(window_->btnStart);
    ASSERT_TRUE(window_->lb_StartRead);
    auto push = [&](int id) { Push("2024-03-05", "14:07", QStringLiteral("ID: %1").arg(id), "HB: 14.2g/dL", "HCT: 42%"); };
    auto stored = [&] { return window_->iTotalCount; };

    push(1);
    // The first message after a quiet spell stores its entry at once.
    window_->WMRecordsReady(0, 0);
    EXPECT_EQ(stored(), 1);
    push(2);
    window_->WMRecordsReady(0, 0);
    push(3);
    window_->WMRecordsReady(0, 0);
    // Entries 2 and 3, posted right after, are held rather than stored per message; within two
    // seconds both are stored by one later call.
    EXPECT_EQ(stored(), 1);
    EXPECT_TRUE(WaitUntil([&] { return stored() == 3; }, std::chrono::seconds(2)));
    EXPECT_EQ(View().PendingCount(), 0);

    // Far more than one call decodes in its time, with one message for all of them.
    constexpr int kFlood = 10000;
    // 10000 entries are queued but announced with a single message, so draining them depends on
    // calls following each other without further messages.
    for (int id = 4; id < 4 + kFlood; ++id)
        push(id);
    window_->WMRecordsReady(0, 0);
    EXPECT_TRUE(WaitUntil([&] { return window_->HBReader->MeterData->Count() == 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(stored(), 3 + kFlood);

    push(99999);
    window_->WMRecordsReady(0, 0);
    // Stop is pressed right after the message for ID 99999, and what still waits is stored before
    // reading ends.
    window_->btnStartClick(window_->btnStart);
    EXPECT_FALSE(window_->lb_StartRead);
    EXPECT_EQ(View().PendingCount(), 0);
    // IDs 1 to 3, the 10000 flood entries and 99999 give 3 + 10000 + 1 = 10004 rows, which is 4 +
    // kFlood.
    EXPECT_EQ(uitest::StoredRecIDs(fixture_.DatabasePath()).size(), 4 + kFlood);
}
#endif

} // namespace
