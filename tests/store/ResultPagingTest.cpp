// The result view in the program's order reads its stored rows a page at a time. These tests
// use pages of 4 rows and a cache of 2 pages, so that every edge (a page's first and last row,
// a page dropped from the cache and read again, the short last page) is met with few rows.

#include "StoreTestHelpers.h"
#include "support/TestSupport.h"
#include "support/install/DamagedDatabase.h"

#include "store/DatabaseError.h"
#include "store/ResultLogModel.h"
#include "store/ResultView.h"
#include "store/ResultViewListener.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace storetest;
using store::DatabaseConnection;
using store::DatabaseError;
using store::ResultColumn;
using store::ResultView;

namespace {


struct Counting : store::ResultViewListener
{
    int resets = 0;
    QStringList unreadable;
    void ViewAboutToReset() override {}
    void ViewReset() override { ++resets; }
    void ViewRowsAboutToBeInserted(int, int) override {}
    void ViewRowsInserted() override {}
    void ViewRowsChanged(int, int) override {}
    void ViewCurrentChanged(int) override {}
    void ViewRowsUnreadable(const QString &message) override { unreadable << message; }
};

class ResultPaging : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenWithKey(connection, database.Path());
        view.SetPaging(4, 2);
        view.SetSort(QStringLiteral("FID"));
        view.AddListener(&listener);
    }

    // What an export writes: every row the walk meets, as "fRecID/fID".
    QStringList Walk()
    {
        QStringList rows;
        for (view.First(); !view.Eof() && view.RecNo() >= 0; view.Next())
            rows << view.FieldText(ResultColumn::fRecID) + QLatin1Char('/') + view.FieldText(ResultColumn::fID);
        return rows;
    }

    TempDatabase database;
    DatabaseConnection connection;
    ResultView view{connection};
    store::ResultLogModel grid{view};   // what the grid is told
    Counting listener;
};

} // namespace

TEST_F(ResultPaging, EveryRowIsRightWhereverTheReadsGo)
{
    testsupport::StoreNumberedResults(connection, 23);
    view.Open();
    ASSERT_EQ(view.RecordCount(), 23);
    // Forward, backward, and jumps across the cache's edge (8 rows) and back to pages dropped.
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22},
        {22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {0, 22, 7, 8, 0, 9, 4, 3, 20, 12, 11, 0},
    };
    for (const auto &order : orders) {
        for (const int position : order) {
            EXPECT_EQ(view.Text(position, kRecID), QString::number(position)) << position;
            EXPECT_EQ(view.Value(position, kID).toLongLong(), position + 1) << position;
        }
    }
    EXPECT_EQ(view.Text(23, kRecID), QString());
    EXPECT_EQ(view.Text(-1, kRecID), QString());
    // Only the pages in the cache are held, not the rows read.
    EXPECT_LT(view.MemoryBytes(), 3u * 32u * 1024u);
}

// Rows are only appended and cleared by the program, but a file may come from elsewhere.
TEST_F(ResultPaging, WalksAndDownloadsGiveTheStoredRowsWhateverTheNumbersAre)
{
    struct Case
    {
        const char *name;
        std::function<void(DatabaseConnection &, ResultView &)> run;
        QStringList walked;
        int count;
    };
    auto rows = [](std::initializer_list<const char *> items) {
        QStringList list;
        for (const char *item : items)
            list << QString::fromLatin1(item);
        return list;
    };
    const Case cases[] = {
        {"rows deleted in the middle by another program",
         [](DatabaseConnection &connection, ResultView &view) {
             testsupport::StoreNumberedResults(connection, 10);
             // Beyond the first page, which the open reads.
             connection.Execute(QStringLiteral("DELETE FROM result_log WHERE fID BETWEEN 6 AND 7"));
             view.Open();
         },
         rows({"0/1", "1/2", "2/3", "3/4", "4/5", "7/8", "8/9", "9/10"}), 8},
        {"the newest rows deleted, then a download",
         [](DatabaseConnection &connection, ResultView &view) {
             testsupport::StoreNumberedResults(connection, 8);
             connection.Execute(QStringLiteral("DELETE FROM result_log WHERE fID > 5"));
             view.Open();
             AppendResult(view, QStringLiteral("a"));
             AppendResult(view, QStringLiteral("b"));
             view.UpdateBatch();   // AUTOINCREMENT goes on at 9
         },
         rows({"0/1", "1/2", "2/3", "3/4", "4/5", "a/9", "b/10"}), 7},
        {"a download onto a page already read",
         [](DatabaseConnection &connection, ResultView &view) {
             testsupport::StoreNumberedResults(connection, 6);
             view.Open();
             EXPECT_EQ(view.Text(5, kRecID), QStringLiteral("5"));
             for (const char *id : {"a", "b", "c"})
                 AppendResult(view, QString::fromLatin1(id));
             EXPECT_EQ(view.Text(7, kRecID), QStringLiteral("b"));   // pending
             EXPECT_FALSE(view.Value(7, kID).isValid());
             view.UpdateBatch();
         },
         rows({"0/1", "1/2", "2/3", "3/4", "4/5", "5/6", "a/7", "b/8", "c/9"}), 9},
        {"Clear, then a download",
         [](DatabaseConnection &connection, ResultView &view) {
             testsupport::StoreNumberedResults(connection, 6);
             view.Open();
             EXPECT_EQ(view.Text(5, kRecID), QStringLiteral("5"));
             AppendResult(view, QStringLiteral("never written"));
             connection.Execute(QStringLiteral("Delete From result_Log"));
             view.Requery(ResultView::PendingRows::Drop);
             EXPECT_EQ(view.RecordCount(), 0);
             EXPECT_EQ(view.Text(0, kRecID), QString());
             AppendResult(view, QStringLiteral("a"));
             AppendResult(view, QStringLiteral("b"));
             view.UpdateBatch();
         },
         rows({"a/7", "b/8"}), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view.Close();
        connection.Close();
        QFile::remove(database.Path());
        store::CreateResultDatabase(database.Path());
        OpenWithKey(connection, database.Path());
        listener = Counting();
        c.run(connection, view);
        EXPECT_EQ(Walk(), c.walked);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.RecordCount(), c.count);
        EXPECT_EQ(grid.rowCount(), c.count);
        EXPECT_EQ(StoredRecIDs(database.Path()).size(), c.count);
        EXPECT_TRUE(listener.unreadable.isEmpty());
    }
}

TEST_F(ResultPaging, ADamagedPageShowsTheOtherRowsAndIsReportedOnce)
{
    connection.Close();
    testsupport::StoreResultsAndDamageOnePage(database.Path(), 3000);

    OpenWithKey(connection, database.Path());
    view.SetPaging(64, 4);
    view.Open();
    ASSERT_EQ(view.RecordCount(), 3000);
    std::vector<int> unreadable;
    for (int pass = 0; pass < 2; ++pass) {
        unreadable.clear();
        for (int position = 0; position < view.RecordCount(); ++position) {
            const QString text = view.Text(position, kRecID);
            if (text.isEmpty())
                unreadable.push_back(position);
            else
                EXPECT_EQ(text, QString::number(position));
        }
        QCoreApplication::processEvents();
    }
    // One page of the table: a run of rows, far from both ends.
    ASSERT_FALSE(unreadable.empty());
    EXPECT_LT(unreadable.size(), 200u);
    EXPECT_EQ(unreadable.back() - unreadable.front() + 1, static_cast<int>(unreadable.size()));
    ASSERT_EQ(listener.unreadable.size(), 1);
    EXPECT_TRUE(listener.unreadable[0].contains(database.Path())) << listener.unreadable[0].toStdString();

    // A walk that writes the rows stops at the damage instead of writing empty fields.
    EXPECT_NO_THROW(view.CheckReadable(unreadable.front() - 1));
    EXPECT_THROW(view.CheckReadable(unreadable.front()), DatabaseError);
    // Leaving the program's order reads every row, which the damage refuses; the order stays.
    EXPECT_THROW(view.SetSort(QStringLiteral("fRecID")), DatabaseError);
    EXPECT_EQ(view.Text(0, kRecID), QStringLiteral("0"));
}
