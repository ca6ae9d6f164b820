/*
 * Tests ResultView against a temporary result database opened with the program's key. Before each
 * test the fixture opens a connection and the view and sorts by fID. Rows enter through
 * AppendResult and stay pending in the view until UpdateBatch writes them. StoredRecIDs and
 * StoredIDs read the file through a separate connection, so the checks see what actually reached
 * it. Later tests attach a recording listener or a ResultLogModel to check the notifications,
 * including while display updates are off and while the model holds rows for an insert interval.
 */
#include "StoreTestHelpers.h"
#include "support/TestSupport.h"

#include "store/DatabaseError.h"
#include "store/ResultLogModel.h"
#include "store/ResultView.h"
#include "store/ResultViewListener.h"
#include "store/Statement.h"

#include <gtest/gtest.h>

using namespace storetest;
using store::DatabaseConnection;
using store::DatabaseError;
using store::ResultColumn;
using store::ResultView;

namespace {


class ResultViewTest : public ::testing::Test
{
protected:
    // The connection must be open before the view opens on it. Sorting by fID makes the view's
    // order the order of appending, which most expectations below rely on; "FID" in capitals also
    // shows that sort names are matched without regard to case.
    void SetUp() override
    {
        OpenWithKey(connection, database.Path());
        view.Open();
        view.SetSort(QStringLiteral("FID"));
    }

    // Reads the fRecID text of each row in the view's current order, pending rows included, so one
    // comparison checks both content and order.
    QStringList ViewRecIDs() const
    {
        QStringList ids;
        for (int i = 0; i < view.RecordCount(); ++i)
            ids << view.Text(i, kRecID);
        return ids;
    }

    // Members are built in declaration order and destroyed in reverse: the file exists before the
    // connection, the connection before the view built from it, and the view goes first.
    TempDatabase database;
    DatabaseConnection connection;
    ResultView view{connection};
};

// Records what the view tells its listener.
struct RecordingListener : store::ResultViewListener
{
    // One entry per notification, in the order received, so a test can compare the whole sequence
    // at once.
    QStringList events;
    void ViewAboutToReset() override { events << QStringLiteral("about-reset"); }
    void ViewReset() override { events << QStringLiteral("reset"); }
    void ViewRowsAboutToBeInserted(int first, int last) override
    {
        events << QStringLiteral("insert %1-%2").arg(first).arg(last);
    }
    void ViewRowsInserted() override { events << QStringLiteral("inserted"); }
    void ViewRowsChanged(int first, int last) override
    {
        events << QStringLiteral("changed %1-%2").arg(first).arg(last);
    }
    // Left empty so that moves of the current row do not clutter the recorded sequences.
    void ViewCurrentChanged(int) override {}
};

} // namespace

TEST_F(ResultViewTest, PendingRowsAreVisibleAtOnceAndReachTheFileOnlyWithTheBatch)
{
    AppendResult(view, QStringLiteral("1"));
    AppendResult(view, QStringLiteral("2"));
    view.UpdateBatch();

    AppendResult(view, QStringLiteral("3"));
    AppendResult(view, QStringLiteral("4"));
    AppendResult(view, QStringLiteral("5"));
    // Two written rows plus three pending ones give 5 in the view, and only the 3 appended after
    // the first batch are pending.
    EXPECT_EQ(view.RecordCount(), 5);
    EXPECT_EQ(view.PendingCount(), 3);
    EXPECT_EQ(ViewRecIDs(), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(view.IsPendingAt(4));
    EXPECT_FALSE(view.Value(4, kID).isValid());   // no fID before the write
    // The file still holds only the first batch.
    EXPECT_EQ(StoredRecIDs(database.Path()), QStringList({"1", "2"}));

    view.UpdateBatch();
    EXPECT_EQ(view.PendingCount(), 0);
    EXPECT_EQ(StoredRecIDs(database.Path()), QStringList({"1", "2", "3", "4", "5"}));
    // The fIDs the write gave each row must match the view's copy row for row, and must be
    // strictly increasing: sorted, and with no two equal neighbours.
    const std::vector<qint64> stored = StoredIDs(database.Path());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view.Value(i, kID).toLongLong(), stored[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end()));
    EXPECT_EQ(std::adjacent_find(stored.begin(), stored.end()), stored.end());

    // An empty batch writes nothing and fails nothing.
    view.UpdateBatch();
    EXPECT_EQ(StoredIDs(database.Path()).size(), 5u);
}

TEST_F(ResultViewTest, AppendedRowHoldsWhatWasSetAndCancelDropsIt)
{
    // Append puts the view into Insert state; the row is built field by field.
    view.Append();
    EXPECT_EQ(view.GetState(), ResultView::State::Insert);
    // Field names are matched without regard to case: "FRECID" is read back below as "fRecID".
    view.SetFieldValue(QStringLiteral("FRECID"), QStringLiteral("9"));
    view.SetFieldValue(QStringLiteral("fHB_Flag"), QStringLiteral("<"));
    view.SetFieldValue(QStringLiteral("fHB"), QStringLiteral("4.5"));
    EXPECT_EQ(view.FieldText(QStringLiteral("fRecID")), QStringLiteral("9"));
    // fHB_C is computed from the flag and the value: "<" and "4.5" give "<4.5".
    EXPECT_EQ(view.FieldText(QStringLiteral("fHB_C")), QStringLiteral("<4.5"));
    EXPECT_EQ(view.RecordCount(), 0);   // not counted before it is posted
    view.Cancel();
    EXPECT_EQ(view.GetState(), ResultView::State::Browse);
    EXPECT_EQ(view.RecordCount(), 0);
    view.UpdateBatch();
    EXPECT_TRUE(StoredRecIDs(database.Path()).isEmpty());

    // Fields that the program never writes, or that are computed, refuse a value.
    view.Append();
    // fID is given by the database, and fDate_C is computed; an unknown name and an unparsable
    // date-time are refused the same way.
    EXPECT_THROW(view.SetFieldValue(QStringLiteral("fID"), 5), DatabaseError);
    EXPECT_THROW(view.SetFieldValue(QStringLiteral("fDate_C"), QStringLiteral("x")), DatabaseError);
    EXPECT_THROW(view.SetFieldValue(QStringLiteral("fNoSuchField"), 1), DatabaseError);
    EXPECT_THROW(view.SetFieldValue(QStringLiteral("fDateTime"), QStringLiteral("yesterday")), DatabaseError);
    // The batch cannot be written while a row is half made.
    EXPECT_THROW(view.UpdateBatch(), DatabaseError);
    view.Cancel();
    // Back in Browse state there is no row to edit, so both setting a field and posting throw.
    EXPECT_THROW(view.SetFieldValue(QStringLiteral("fHB"), QStringLiteral("1")), DatabaseError);
    EXPECT_THROW(view.Post(), DatabaseError);
}

TEST_F(ResultViewTest, TextsLongerThanTheirDeclaredSizeAreStoredWhole)
{
    const QString longID = QStringLiteral("1234567890123456789012345");   // fRecID is TEXT(10)
    const QString longHB = QString(300, QChar(u'\u00e9'));                 // fHB_Txt is TEXT(50)
    view.Append();
    view.SetFieldValue(ResultColumn::fRecID, longID);
    view.SetFieldValue(ResultColumn::fHB_Txt, longHB);
    view.SetFieldValue(ResultColumn::fHCT_Flag, QString());           // stays NULL
    view.SetFieldValue(ResultColumn::fHB_Flag, QStringLiteral(""));   // empty, not NULL
    view.Post();
    view.UpdateBatch();

    // A second connection reads the file directly, without going through the view.
    DatabaseConnection other;
    OpenWithKey(other, database.Path());
    store::Statement query(other, QStringLiteral("SELECT fRecID, fHB_Txt, fHCT_Flag IS NULL, fHB_Flag IS NULL FROM result_log"));
    ASSERT_TRUE(query.Step());
    EXPECT_EQ(query.ColumnText(0), longID);
    EXPECT_EQ(query.ColumnText(1), longHB);
    // IS NULL gives 1 for the flag that was never set and 0 for the empty one, so the two are
    // stored apart.
    EXPECT_EQ(query.ColumnInt64(2), 1);
    EXPECT_EQ(query.ColumnInt64(3), 0);

    // Reading back through the view keeps the long texts whole and keeps NULL (invalid) apart from
    // empty (valid).
    view.Requery();
    ASSERT_EQ(view.RecordCount(), 1);
    EXPECT_EQ(view.Text(0, kRecID), longID);
    EXPECT_EQ(view.Value(0, static_cast<int>(ResultColumn::fHB_Txt)).toString(), longHB);
    EXPECT_FALSE(view.Value(0, static_cast<int>(ResultColumn::fHCT_Flag)).isValid());
    EXPECT_TRUE(view.Value(0, static_cast<int>(ResultColumn::fHB_Flag)).isValid());
}

TEST_F(ResultViewTest, SortOrders)
{
    // Stored in fID order with transfer times that run the other way.
    AppendResult(view, QStringLiteral("a"), 300.0);
    AppendResult(view, QStringLiteral("b"), 100.0);
    AppendResult(view, QStringLiteral("c"), 200.0);
    view.UpdateBatch();
    AppendResult(view, QStringLiteral("d"), 50.0);   // pending

    view.SetSort(QStringLiteral(""));
    // The query's order: by fTransferTime, appended rows at the end.
    view.Requery();
    // By transfer time: b (100), c (200), a (300); the pending d (50) comes last even though its
    // time is the smallest.
    EXPECT_EQ(ViewRecIDs(), QStringList({"b", "c", "a", "d"}));

    view.SetSort(QStringLiteral("fTransferTime DESC"));
    EXPECT_EQ(ViewRecIDs(), QStringList({"a", "c", "b", "d"}));
    view.SetSort(QStringLiteral("fRecID desc, fID"));
    // fRecID descending gives d, c, b, a; fID would only break ties.
    EXPECT_EQ(ViewRecIDs(), QStringList({"d", "c", "b", "a"}));
    view.SetSort(QStringLiteral("fid"));
    EXPECT_EQ(ViewRecIDs(), QStringList({"a", "b", "c", "d"}));

    // Each throws: an unknown column, a direction other than ascending or descending, and a
    // computed column.
    EXPECT_THROW(view.SetSort(QStringLiteral("fNothing")), DatabaseError);
    EXPECT_THROW(view.SetSort(QStringLiteral("fID sideways")), DatabaseError);
    EXPECT_THROW(view.SetSort(QStringLiteral("fDate_C")), DatabaseError);
    // Failed calls leave the last good sort in place, spelled as it was given.
    EXPECT_EQ(view.Sort(), QStringLiteral("fid"));

    // A row appended under a sorted order takes its place in it.
    view.SetSort(QStringLiteral("fRecID"));
    AppendResult(view, QStringLiteral("bb"));
    // With the sort on fRecID, "bb" falls between "b" and "c". RecNo 2 shows that the new row
    // becomes the current one.
    EXPECT_EQ(ViewRecIDs(), QStringList({"a", "b", "bb", "c", "d"}));
    EXPECT_EQ(view.RecNo(), 2);
}

TEST_F(ResultViewTest, RequeryReadsTheFileAgainAndKeepsRowsNotYetWritten)
{
    AppendResult(view, QStringLiteral("1"));
    view.UpdateBatch();
    AppendResult(view, QStringLiteral("2"));   // pending

    // Another connection deletes every stored row, as Clear does.
    connection.Execute(QStringLiteral("Delete From result_Log"));
    EXPECT_EQ(view.RecordCount(), 2);   // the copy does not change by itself
    view.Requery();
    // Only the pending "2" survives: the stored "1" was deleted, and pending rows are kept across
    // a requery.
    EXPECT_EQ(ViewRecIDs(), QStringList({"2"}));
    EXPECT_EQ(view.PendingCount(), 1);
    view.UpdateBatch();
    EXPECT_EQ(StoredRecIDs(database.Path()), QStringList({"2"}));
    // AUTOINCREMENT: a number is never given twice, even after a delete.
    EXPECT_EQ(view.Value(0, kID).toLongLong(), 2);
}

TEST_F(ResultViewTest, NavigationAndBookmarks)
{
    // An empty view is at both ends, has no current row (-1), and its bookmark leads nowhere.
    EXPECT_TRUE(view.Eof());
    EXPECT_TRUE(view.Bof());
    EXPECT_EQ(view.RecNo(), -1);
    EXPECT_FALSE(view.GotoBookmark(view.GetBookmark()));

    for (int i = 0; i < 4; ++i)
        AppendResult(view, QString::number(i));
    QStringList walked;
    // Next past the last row sets Eof, while RecNo stays on the last row (3).
    for (view.First(); !view.Eof(); view.Next())
        walked << view.FieldText(QStringLiteral("fRecID"));
    EXPECT_EQ(walked, QStringList({"0", "1", "2", "3"}));
    EXPECT_EQ(view.RecNo(), 3);

    ASSERT_TRUE(view.MoveTo(1));
    const ResultView::Bookmark mark = view.GetBookmark();
    view.SetSort(QStringLiteral("fRecID DESC"));
    // Under descending fRecID the order is 3, 2, 1, 0, so the current "1" is now at index 2.
    EXPECT_EQ(view.RecNo(), 2);   // the current row stays current through a new sort
    view.Last();
    // A bookmark taken before the new sort still finds its row after the sort and after moving
    // away.
    ASSERT_TRUE(view.GotoBookmark(mark));
    EXPECT_EQ(view.FieldText(ResultColumn::fRecID), QStringLiteral("1"));
    // From "1" at index 2: two steps reach index 0, and the third runs past the start, which sets
    // Bof but leaves "3" current.
    view.Prior();
    view.Prior();
    view.Prior();
    EXPECT_TRUE(view.Bof());
    EXPECT_EQ(view.FieldText(ResultColumn::fRecID), QStringLiteral("3"));

    view.UpdateBatch();
    view.Requery();
    // Writing and requerying builds the rows anew, so an older bookmark no longer counts.
    EXPECT_FALSE(view.BookmarkValid(mark));
    EXPECT_FALSE(view.GotoBookmark(mark));
    // With four rows, valid positions are 0 to 3, so 4 and -1 are refused.
    EXPECT_FALSE(view.MoveTo(4));
    EXPECT_FALSE(view.MoveTo(-1));

    // Right after a requery, a row moved to by position stays current through a new sort.
    view.SetSort(QStringLiteral("fRecID DESC"));
    view.Requery();
    // Descending order is 3, 2, 1, 0, so position 1 is "2"; after the fID sort it stands at index
    // 2.
    ASSERT_TRUE(view.MoveTo(1));   // "2", though nothing has been read yet
    view.SetSort(QStringLiteral("FID"));
    EXPECT_EQ(view.RecNo(), 2);
    EXPECT_EQ(view.FieldText(ResultColumn::fRecID), QStringLiteral("2"));
}

TEST_F(ResultViewTest, ClosedViewRefusesWorkAndOpensAgain)
{
    AppendResult(view, QStringLiteral("1"));
    view.UpdateBatch();
    view.Close();
    EXPECT_FALSE(view.Active());
    // A closed view reports no rows, and reading any cell gives an empty text instead of throwing.
    EXPECT_EQ(view.RecordCount(), 0);
    EXPECT_THROW(view.Append(), DatabaseError);
    EXPECT_THROW(view.UpdateBatch(), DatabaseError);
    EXPECT_THROW(view.Requery(), DatabaseError);
    EXPECT_EQ(view.Text(0, kRecID), QString());
    // Opening again reads the one stored row back from the file.
    view.Open();
    EXPECT_EQ(view.RecordCount(), 1);
}

TEST_F(ResultViewTest, DisplayUpdatesOffSendNothingPerRowAndOneSummaryAfter)
{
    AppendResult(view, QStringLiteral("0"));
    view.UpdateBatch();
    RecordingListener listener;
    // The listener is added after the first row, so that row's notifications are not recorded.
    view.AddListener(&listener);

    AppendResult(view, QStringLiteral("1"));
    EXPECT_EQ(listener.events, QStringList({"insert 1-1", "inserted"}));
    listener.events.clear();
    view.UpdateBatch();
    // Writing the batch reports the written row as changed.
    EXPECT_EQ(listener.events, QStringList({"changed 1-1"}));
    listener.events.clear();

    view.DisableDisplayUpdates();
    view.DisableDisplayUpdates();   // nested
    for (int i = 2; i < 12; ++i)
        AppendResult(view, QString::number(i));
    view.UpdateBatch();
    // Disabling is counted: the first of two enables still leaves updates off, so nothing is sent
    // yet.
    view.EnableDisplayUpdates();
    EXPECT_TRUE(listener.events.isEmpty());
    view.EnableDisplayUpdates();
    // The ten rows 2 to 11 come as a single insert range, and their write during the off period
    // sends no change event.
    EXPECT_EQ(listener.events, QStringList({"insert 2-11", "inserted"}));
    listener.events.clear();

    view.DisableDisplayUpdates();
    view.Requery();
    AppendResult(view, QStringLiteral("x"));
    view.EnableDisplayUpdates();
    // A requery while updates are off turns into one reset on enabling, which also covers the row
    // appended after it.
    EXPECT_EQ(listener.events, QStringList({"about-reset", "reset"}));
    listener.events.clear();

    // An enable with no matching disable does not lower the count below zero, so the next disable
    // and enable pair sends nothing when nothing changed.
    view.EnableDisplayUpdates();   // unbalanced: ignored
    view.DisableDisplayUpdates();
    view.EnableDisplayUpdates();
    EXPECT_TRUE(listener.events.isEmpty());
    view.RemoveListener(&listener);
}

TEST_F(ResultViewTest, ModelFollowsTheViewAndStaysQuietWhileUpdatesAreOff)
{
    AppendResult(view, QStringLiteral("5"));
    view.UpdateBatch();
    store::ResultLogModel model(view);
    EXPECT_EQ(model.rowCount(), 1);
    // One column per view field: fID is first and fHCT_C is the last of the 19.
    EXPECT_EQ(model.columnCount(), 19);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("fID"));
    EXPECT_EQ(model.headerData(18, Qt::Horizontal).toString(), QStringLiteral("fHCT_C"));
    EXPECT_EQ(model.data(model.index(0, kRecID)).toString(), QStringLiteral("5"));
    // EditRole gives the raw value; the first written row has fID 1.
    EXPECT_EQ(model.data(model.index(0, kID), Qt::EditRole).toLongLong(), 1);
    // The model is read-only: no cell is editable and setData refuses.
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.setData(model.index(0, kRecID), QStringLiteral("6")));

    int inserts = 0;
    int resets = 0;
    int changes = 0;
    // When rowsInserted fires, rowCount already includes the new rows, so the last inserted row is
    // the last row of the model.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
        inserts += last - first + 1;
        EXPECT_EQ(model.rowCount(), last + 1);
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });

    view.DisableDisplayUpdates();
    for (int i = 0; i < 100; ++i)
        AppendResult(view, QString::number(100 + i));
    EXPECT_EQ(inserts, 0);
    EXPECT_EQ(model.rowCount(), 1);   // the grid keeps its rows while updates are off
    view.UpdateBatch();
    // Writing the batch while updates are off sends no dataChanged.
    EXPECT_EQ(changes, 0);
    view.EnableDisplayUpdates();
    // On enabling, the 100 held rows arrive, and row 100 holds "199" (100 + 99).
    EXPECT_EQ(inserts, 100);
    EXPECT_EQ(model.rowCount(), 101);
    EXPECT_EQ(model.data(model.index(100, kRecID)).toString(), QStringLiteral("199"));
    EXPECT_EQ(resets, 0);

    view.SetSort(QStringLiteral("fRecID DESC"));
    // A new sort resets the model. fRecID is text, so "5" sorts above "199" and "100" and comes
    // first in descending order.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.data(model.index(0, kRecID)).toString(), QStringLiteral("5"));
    view.Close();
    // Closing the view empties the model.
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ResultViewTest, ModelWithAnIntervalHoldsRowsThatFollowSoonAndNeverShowsThemOutOfOrder)
{
    store::ResultLogModel model(view);
    model.SetInsertInterval(600000); // flushed only by the model's own rules below
    QStringList events;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
        events << QStringLiteral("rows %1-%2").arg(first).arg(last);
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { events << QStringLiteral("reset"); });
    QObject::connect(&model, &store::ResultLogModel::currentRowChanged,
                     [&](int row) { events << QStringLiteral("current %1").arg(row); });

    AppendResult(view, QStringLiteral("1")); // after a quiet time: at once
    AppendResult(view, QStringLiteral("2")); // held, with the current row
    AppendResult(view, QStringLiteral("3"));
    // Only the first row has been announced; "2" and "3" are still held.
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(events, (QStringList{"rows 0-0", "current 0"}));
    view.UpdateBatch(); // stored rows that the grid has not seen change nothing yet
    // Flushing announces both held rows as one range (1 to 2) and moves the current row to the
    // last of them.
    model.FlushInsertions();
    EXPECT_EQ(events, (QStringList{"rows 0-0", "current 0", "rows 1-2", "current 2"}));

    // Sorted newest first: "0" goes to the end and is held; "9" goes first, so the held row
    // is announced before it.
    view.SetSort(QStringLiteral("fRecID DESC"));
    events.clear();
    AppendResult(view, QStringLiteral("0"));
    AppendResult(view, QStringLiteral("9"));
    // In order 3, 2, 1 the "0" would land at index 3 and is held. "9" lands at index 0, so the
    // held row is announced first and the two never appear out of order.
    EXPECT_EQ(events, (QStringList{"rows 3-3", "current 3", "rows 0-0", "current 0"}));
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.data(model.index(row, kRecID)).toString(), QStringList({"9", "3", "2", "1", "0"})[row]);

    // A reset counts held rows itself; switching the interval off and the timer both flush.
    view.SetSort(QStringLiteral("FID"));
    AppendResult(view, QStringLiteral("00"));
    view.Requery();
    // Rows 1, 2, 3, 0, 9 and the held "00" make 6: the reset counts the held row itself.
    EXPECT_EQ(model.rowCount(), 6);
    AppendResult(view, QStringLiteral("000"));
    model.SetInsertInterval(0);
    // Switching the interval off flushes "000" at once, giving 7.
    EXPECT_EQ(model.rowCount(), 7);
    model.SetInsertInterval(500);
    AppendResult(view, QStringLiteral("0000"));
    EXPECT_EQ(model.rowCount(), 7);
    // With a 500 ms interval "0000" is held at first, and the model's timer adds it later; the
    // test waits up to 10 s.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return model.rowCount() == 8; }, std::chrono::seconds(10)));
}
