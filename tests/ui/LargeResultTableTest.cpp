// The main window over many stored results and over a damaged database: the grid reaches
// every row at once, and a damaged part of the file costs only the rows on it.

#include "ProgramFixture.h"
#include "support/TestSupport.h"
#include "support/install/DamagedDatabase.h"

#include "store/DataModule.h"
#include "store/DatabaseConnection.h"
#include "store/ResultLogSchema.h"
#include "store/ResultView.h"
#include "ui/TDBGrid.h"
#include "ui/TfrmMain.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using uitest::ProgramFixture;

// The test number the grid shows in the row at the middle of its viewport.
int RowInTheMiddle(TDBGrid &grid)
{
    return grid.rowAt(grid.viewport()->height() / 2);
}

} // namespace

TEST(LargeResultTable, TheGridReachesEveryRowAtOnceWhereverTheUserGoes)
{
    constexpr int kRows = 50000;   // far more than the pages the view keeps
    ProgramFixture fixture;
    {
        store::DatabaseConnection connection;
        connection.Open(fixture.DatabasePath(), store::DatabasePassword());
        testsupport::StoreNumberedResults(connection, kRows);
    }
    fixture.CreateDataModule();
    TfrmMain &window = fixture.CreateWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TDBGrid &grid = *window.GridRec;

    // The scroll bar covers every row from the first moment.
    EXPECT_EQ(grid.model()->rowCount(), kRows);
    EXPECT_EQ(grid.verticalHeader()->length(), kRows * grid.DefaultRowHeight());

    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(DM->qryResultLog->RecNo(), kRows - 1);
    EXPECT_EQ(grid.rowAt(grid.viewport()->height() - 2), kRows - 1);
    EXPECT_EQ(grid.CellText(kRows - 1, 0), QString::number(kRows - 1));

    // The thumb dragged to the middle.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
    const int middle = RowInTheMiddle(grid);
    EXPECT_NEAR(middle, kRows / 2, 100);
    EXPECT_EQ(grid.CellText(middle, 0), QString::number(middle));

    // PageDown held from the top.
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(&grid, Qt::Key_PageDown);
    const int current = DM->qryResultLog->RecNo();
    EXPECT_GT(current, 40 * 10);
    EXPECT_EQ(grid.currentIndex().row(), current);
    EXPECT_EQ(grid.CellText(current, 0), QString::number(current));
    EXPECT_TRUE(fixture.dialogs.errors.empty());
}

TEST(LargeResultTable, ADamagedDatabaseShowsTheRowsItCanSaysSoOnceAndExportsNoGap)
{
    constexpr int kRows = 3000;
    ProgramFixture fixture;
    testsupport::StoreResultsAndDamageOnePage(fixture.DatabasePath(), kRows);
    fixture.CreateDataModule();
    TfrmMain &window = fixture.CreateWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TDBGrid &grid = *window.GridRec;
    EXPECT_TRUE(fixture.dialogs.boxes.empty());   // it started as usual
    ASSERT_EQ(grid.model()->rowCount(), kRows);

    // The user scrolls through every row, twice.
    int firstUnreadable = -1;
    for (int pass = 0; pass < 2; ++pass) {
        for (int row = 0; row < kRows; row += 10) {
            grid.scrollTo(grid.model()->index(row, 0));
            QCoreApplication::processEvents();
        }
    }
    for (int row = 0; row < kRows; ++row) {
        const QString text = grid.CellText(row, 0);
        if (text.isEmpty() && firstUnreadable < 0)
            firstUnreadable = row;
        if (!text.isEmpty()) {
            EXPECT_EQ(text, QString::number(row));
        }
    }
    QCoreApplication::processEvents();
    ASSERT_GT(firstUnreadable, 0);
    EXPECT_FALSE(grid.CellText(kRows - 1, 0).isEmpty());
    ASSERT_EQ(fixture.dialogs.errors.size(), 1u);
    EXPECT_TRUE(fixture.dialogs.errors[0].contains(fixture.DatabasePath())) << fixture.dialogs.errors[0].toStdString();
    EXPECT_TRUE(testsupport::ReadFileBytes(fixture.LogPath()).contains("cannot be read"));

    // An export would leave the damaged rows out unnoticed: it stops there and says why.
    const QString csv = fixture.Root() + QStringLiteral("/all.csv");
    fixture.dialogs.saveAnswers.push_back(csv);
    window.mnuExportCSV->trigger();
    ASSERT_EQ(fixture.dialogs.errors.size(), 2u);
    EXPECT_TRUE(fixture.dialogs.errors[1].contains(fixture.DatabasePath())) << fixture.dialogs.errors[1].toStdString();
    for (const auto &box : fixture.dialogs.boxes)
        EXPECT_FALSE(box.text.contains(QStringLiteral("Success"))) << box.text.toStdString();
    // The header and the whole lines before the damage.
    EXPECT_EQ(testsupport::ReadFileBytes(csv).count("\r\n"), firstUnreadable + 1);
}
