/*
 * Tests TDBGridExportAsXLS through ExportToBytes, ExportToStream and ExportGridToFile. The output
 * is a flat run of records: a BOF, then one cell record per title and per exported cell, and an
 * EOF. Records splits these into id and body, so tests check a record's row, column, xf, number or
 * text. The tests cover cell kinds, text length and code page, which columns and rows are written,
 * and the 65535-row limit, which is checked before writing. They also cover failures while
 * creating, reading and writing, and after each one the grid's current row and display suspension
 * must be restored.
 */
#include "ExportFolderTest.h"
#include "MemoryGrid.h"
#include "XlsTestSupport.h"

#include "export/ExportFile.h"
#include "export/TDBGridExportAsXLS.h"
#include "i18n/TranslateText.h"
#include "platform/CodePage.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace xlstest;

namespace {

// Record ids as the tests use them: kLabel for text cells, kNumber for numeric cells, kBlank for
// null or unbound cells, kBof for the first record and kEof for the last.
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBof = 0x0809;

// Inherits the temporary folder and code page 1252 from ExportFolderTest, so text bytes here are
// 1252 bytes.
class XlsExport : public ExportFolderTest
{
protected:
    // The grid of the worked example: Date and Time, two rows, a null in the last cell.
    static MemoryGrid ExampleGrid()
    {
        MemoryGrid grid = MemoryGrid::WithTextColumns({"Date", "Time"});
        grid.AddRow({QString("2018-05-01"), QString("10:20")});
        grid.AddRow({QString("2018-05-02"), std::nullopt});
        return grid;
    }
};

// The whole expected output for ExampleGrid as spaced hex pairs, which Hex turns into bytes. The
// stream path, the file path and the test where a row arrives during the walk must all match it
// exactly.
const char kExampleBytes[] =
    "09 08 08 00 00 00 10 00 00 00 00 00"
    "04 02 0C 00 00 00 00 00 00 00 04 00 44 61 74 65"
    "04 02 0C 00 00 00 01 00 00 00 04 00 54 69 6D 65"
    "04 02 12 00 01 00 00 00 00 00 0A 00 32 30 31 38 2D 30 35 2D 30 31"
    "04 02 0D 00 01 00 01 00 00 00 05 00 31 30 3A 32 30"
    "04 02 12 00 02 00 00 00 00 00 0A 00 32 30 31 38 2D 30 35 2D 30 32"
    "01 02 06 00 02 00 01 00 17 00"
    "0A 00 00 00";

// A grid of one text column with n rows "r1", "r2", ...
MemoryGrid TallGrid(int n)
{
    // Rows are pushed directly, with ids 1..n and cells of {null flag, display text, value}. The
    // reserve spares regrowth for tables of 65536 rows.
    MemoryGrid grid = MemoryGrid::WithTextColumns({"Test Number"});
    grid.rows.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i)
        grid.rows.push_back({i, {{false, QStringLiteral("r%1").arg(i), 0}}});
    return grid;
}

} // namespace

// --- the file's bytes -------------------------------------------------------------------------

TEST_F(XlsExport, WorkedExampleIsWrittenByteForByte)
{
    // ExportToBytes and ExportGridToFile, which goes through the Create factory and a real file,
    // must give the same bytes. Each export uses its own fresh grid.
    MemoryGrid grid = ExampleGrid();
    EXPECT_EQ(ExportToBytes(grid).toHex(' '), Hex(kExampleBytes).toHex(' '));

    MemoryGrid again = ExampleGrid();
    ExportGridToFile(&TDBGridExportAsXLS::Create, again, Path("example.xls"), true);
    EXPECT_EQ(testsupport::ReadFileBytes(Path("example.xls")), Hex(kExampleBytes));
}

TEST_F(XlsExport, NumericFieldsBecomeNumberCellsAndOtherKindsTheirDisplayText)
{
    MemoryGrid grid = MemoryGrid::WithTextColumns({"N", "F", "D"});
    // Integer and Float columns become number cells taken from the value, and Other becomes a
    // label holding the display text. There are 14 records: BOF, 3 titles, 9 cells and EOF. The
    // cells take records 4 to 12 in row order, so records 4, 5 and 6 are the first data row and
    // records 10, 11 and 12 are the third.
    grid.columns[0].kind = ExportFieldKind::Integer;
    grid.columns[1].kind = ExportFieldKind::Float;
    grid.columns[2].kind = ExportFieldKind::Other;
    // The display texts differ from the values on purpose: numbers come from the values.
    grid.AddEmptyRow().cells = {{false, "0001", 1}, {false, "x", 0.5}, {false, "01.02.2018", 43132}};
    grid.AddEmptyRow().cells = {{false, "-1", -1}, {false, "y", -2.25}, {false, "", 0}};
    grid.AddEmptyRow().cells = {{false, "0007", 7}, {true, "", 0}, {true, "", 0}};

    const std::vector<Record> records = Records(ExportToBytes(grid));
    ASSERT_EQ(records.size(), 1u + 3u + 9u + 1u);

    // The integer 7 in row 3, column 0, exactly as a worksheet expects it.
    const QByteArray bytes = ExportToBytes(grid);
    // The number record for the 7 in the third data row, column 0, must appear in the output just
    // as written here.
    EXPECT_TRUE(bytes.contains(Hex("03 02 0E 00 03 00 00 00 00 00 00 00 00 00 00 00 1C 40")));

    EXPECT_EQ(records[4].id, kNumber);
    EXPECT_EQ(records[4].Number(), 1.0);
    EXPECT_EQ(records[5].id, kNumber);
    EXPECT_EQ(records[5].Number(), 0.5);
    EXPECT_EQ(records[6].id, kLabel);
    EXPECT_EQ(records[6].LabelBytes(), "01.02.2018");
    EXPECT_EQ(records[7].Number(), -1.0);
    EXPECT_EQ(records[8].Number(), -2.25);
    // Record 9 is the Other column of the second row: an empty display text still gives a label,
    // with length 0 and an 8-byte body.
    EXPECT_EQ(records[9].id, kLabel);  // an empty text is a text, not a blank
    EXPECT_EQ(records[9].body, Hex("02 00 02 00 00 00 00 00"));
    EXPECT_EQ(records[11].id, kBlank);  // a null float
    EXPECT_EQ(records[12].id, kBlank);
    for (const Record &record : records) {
        if (record.id == kNumber || record.id == kLabel) {
            // Every number and label cell carries xf 0. Only blanks use xf 23.
            EXPECT_EQ(record.Xf(), 0);
        }
    }
}

TEST_F(XlsExport, NullFieldsAndUnboundColumnsAreBlankWithXf23ButPickListsKeepTheirText)
{
    MemoryGrid grid = MemoryGrid::WithTextColumns({"Text", "Unbound", "Pick"});
    // An empty fieldName makes the column unbound, so its cells are blank even though their text
    // is "shown".
    grid.columns[1].fieldName.clear();
    grid.columns[2].keyPickList = true;
    grid.columns[2].kind = ExportFieldKind::Integer;
    grid.AddEmptyRow().cells = {{true, "", 0}, {false, "shown", 3}, {true, "", 0}};
    grid.AddEmptyRow().cells = {{false, "t", 0}, {false, "shown", 3}, {false, "Second", 2}};

    const std::vector<Record> records = Records(ExportToBytes(grid));
    // Records 4 to 6 are the first row and 7 to 9 the second. Record 8 is the unbound column
    // again, and record 9 shows that a pick list writes its text "Second" and not its value 2,
    // even though the column is Integer.
    ASSERT_EQ(records.size(), 1u + 3u + 6u + 1u);
    EXPECT_EQ(records[4].id, kBlank);
    EXPECT_EQ(records[4].body, Hex("01 00 00 00 17 00"));
    EXPECT_EQ(records[5].id, kBlank);
    EXPECT_EQ(records[5].body, Hex("01 00 01 00 17 00"));
    // A pick-list column is written as its text before the null test is made.
    EXPECT_EQ(records[6].id, kLabel);
    EXPECT_EQ(records[6].LabelBytes(), "");
    EXPECT_EQ(records[8].id, kBlank);
    EXPECT_EQ(records[9].id, kLabel);
    EXPECT_EQ(records[9].LabelBytes(), "Second");
}

TEST_F(XlsExport, EmptyTableHoldsTheTitlesOnly)
{
    const QStringList titles = {"Test Number", "Date", "Time", "Hemoglobin(g/dL)", "Hematocrit(%)"};
    MemoryGrid grid = MemoryGrid::WithTextColumns(titles);
    const QByteArray bytes = ExportToBytes(grid);

    qsizetype captionBytes = 0;
    for (const QString &title : titles)
        captionBytes += title.size();
    // A BOF is 12 bytes, each label is 12 bytes plus its text (one byte per character in 1252),
    // and an EOF is 4 bytes. The titles hold 11 + 4 + 4 + 16 + 13 = 48 characters, so the file is
    // 12 + 60 + 48 + 4 = 124 bytes.
    EXPECT_EQ(bytes.size(), 12 + 5 * 12 + captionBytes + 4);

    const std::vector<Record> records = Records(bytes);
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records.front().id, kBof);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(records[i + 1].id, kLabel);
        EXPECT_EQ(records[i + 1].Row(), 0);
        EXPECT_EQ(records[i + 1].Col(), i);
        EXPECT_EQ(QString::fromLatin1(records[i + 1].LabelBytes()), titles[i]);
    }
    EXPECT_EQ(records.back().id, kEof);
}

TEST_F(XlsExport, TextsLongerThan255UnitsKeepTheirFirst255)
{
    QString caption;
    for (int i = 0; i < 300; ++i)
        caption += QChar(u'A' + i % 26);
    const QString cell = QString(300, u'x');
    MemoryGrid grid = MemoryGrid::WithTextColumns({caption});
    grid.AddRow({cell});
    grid.AddRow({cell.left(255)});
    grid.AddRow({cell.left(254)});

    const std::vector<Record> records = Records(ExportToBytes(grid));
    // There are 6 records: BOF, the title, three cells and EOF. Word(6) is the label's length
    // field. A 300-unit text is cut to 255, so its body is 8 + 255, while 255 and 254 units are
    // written whole.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1].Word(6), 255);
    EXPECT_EQ(records[1].body.size(), 8 + 255);
    EXPECT_EQ(records[1].LabelBytes(), caption.left(255).toLatin1());
    EXPECT_EQ(records[2].LabelBytes(), QByteArray(255, 'x'));
    EXPECT_EQ(records[3].LabelBytes(), QByteArray(255, 'x'));
    EXPECT_EQ(records[4].LabelBytes(), QByteArray(254, 'x'));
}

TEST_F(XlsExport, TextsAreWrittenInTheAnsiCodePageAndCountedInBytes)
{
    // Omega and the emoji (two UTF-16 units) are not in code page 1252.
    MemoryGrid grid = MemoryGrid::WithTextColumns({QString::fromUtf8("H\u00E9moglobine(\u00B5mol/L)")});
    grid.AddRow({QString::fromUtf8("\u03A9 \U0001F600!")});

    std::vector<Record> records = Records(ExportToBytes(grid));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].LabelBytes(), QByteArray("H\xE9moglobine(\xB5mol/L)"));
    EXPECT_EQ(records[2].LabelBytes(), QByteArray("? ?!"));
    EXPECT_EQ(records[2].Word(6), 4);
    EXPECT_EQ(records[2].body.size(), 8 + 4);

    // Under Central European settings the same letters take that code page's bytes.
    platform::SetAnsiCodePage(1250);
    MemoryGrid polish = MemoryGrid::WithTextColumns({QString::fromUtf8("Hemoglobina \u0141\u0151")});
    records = Records(ExportToBytes(polish));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].LabelBytes(), QByteArray("Hemoglobina \xA3\xF5"));
}

// --- what is exported -------------------------------------------------------------------------

TEST_F(XlsExport, HiddenColumnsAreLeftOutAndTheCursorWrapsAtTheLastExportedColumn)
{
    MemoryGrid grid = MemoryGrid::WithTextColumns({"A", "Hidden", "B"});
    grid.columns[1].visible = false;
    grid.AddRow({QString("a1"), QString("h1"), QString("b1")});
    grid.AddRow({QString("a2"), QString("h2"), QString("b2")});

    const std::vector<Record> records = Records(ExportToBytes(grid));
    // The hidden column is skipped and the next one takes its place, so B is column 1. After the
    // last exported column the cursor moves to column 0 of the next row. Each expected triple is
    // (row, column, text).
    ASSERT_EQ(records.size(), 1u + 2u + 4u + 1u);
    const std::vector<std::tuple<int, int, QByteArray>> expected = {
        {0, 0, "A"}, {0, 1, "B"}, {1, 0, "a1"}, {1, 1, "b1"}, {2, 0, "a2"}, {2, 1, "b2"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i + 1].Row(), std::get<0>(expected[i])) << i;
        EXPECT_EQ(records[i + 1].Col(), std::get<1>(expected[i])) << i;
        EXPECT_EQ(records[i + 1].LabelBytes(), std::get<2>(expected[i])) << i;
    }

    // An explicit column list takes the place of the visible columns, in its own order.
    TDBGridExportAsXLS exporter;
    exporter.SetGrid(&grid);
    // The list's order is used, and a hidden column is written when it is listed. This gives 8
    // records: chosen[1] and [2] are the titles B and Hidden, and chosen[6] is row 2, column 1,
    // h2.
    exporter.SetExportedColumns({2, 1});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    exporter.ExportToStream(buffer, true);
    const std::vector<Record> chosen = Records(buffer.data());
    ASSERT_EQ(chosen.size(), 8u);
    EXPECT_EQ(chosen[1].LabelBytes(), "B");
    EXPECT_EQ(chosen[2].LabelBytes(), "Hidden");
    EXPECT_EQ(chosen[6].LabelBytes(), "h2");
}

TEST_F(XlsExport, GridWithoutTitleRowStartsItsDataInRowZero)
{
    MemoryGrid grid = ExampleGrid();
    // With titles off no title row is written, so the two rows take rows 0 and 1 in 6 records.
    grid.titles = false;
    const std::vector<Record> records = Records(ExportToBytes(grid));
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1].Row(), 0);
    EXPECT_EQ(records[1].LabelBytes(), "2018-05-01");
    EXPECT_EQ(records[4].Row(), 1);
}

TEST_F(XlsExport, ExportAllIgnoresTheSelectionWhichOtherwiseChoosesTheRows)
{
    MemoryGrid grid = ExampleGrid();
    grid.AddRow({QString("2018-05-03"), QString("11:00")});
    grid.selection = {3, 1};

    // With true, the selection changes nothing: the bytes equal those of the same grid without a
    // selection.
    EXPECT_EQ(ExportToBytes(grid, true), [&] {
        MemoryGrid plain = ExampleGrid();
        plain.AddRow({QString("2018-05-03"), QString("11:00")});
        return ExportToBytes(plain, true);
    }());

    // With false, only the selected ids are written, in the selection's order: id 3 goes to row 1
    // and id 1 to row 2.
    const std::vector<Record> selected = Records(ExportToBytes(grid, false));
    ASSERT_EQ(selected.size(), 1u + 2u + 4u + 1u);
    EXPECT_EQ(selected[3].Row(), 1);
    EXPECT_EQ(selected[3].LabelBytes(), "2018-05-03");
    EXPECT_EQ(selected[5].Row(), 2);
    EXPECT_EQ(selected[5].LabelBytes(), "2018-05-01");
}

TEST_F(XlsExport, TheGridKeepsItsCurrentRowAndGetsItsDisplayBack)
{
    MemoryGrid grid = ExampleGrid();
    grid.AddRow({QString("2018-05-03"), QString("11:00")});
    grid.MoveToId(2);
    grid.selection = {1, 3};

    ExportToBytes(grid, true);
    EXPECT_EQ(grid.CurrentId(), 2);
    ExportToBytes(grid, false);
    EXPECT_EQ(grid.CurrentId(), 2);
    // Each export suspends the display once (2 calls) without nesting (maximum depth 1). Unlike
    // the CSV writer, it makes no sort call.
    EXPECT_EQ(grid.suspendCalls, 2);
    EXPECT_EQ(grid.maxSuspendDepth, 1);
    EXPECT_EQ(grid.suspendDepth, 0);
    EXPECT_EQ(grid.sortCalls, 0);  // the view's own order is exported
}

TEST_F(XlsExport, RowsThatArriveDuringTheWalkAreNotExported)
{
    MemoryGrid grid = ExampleGrid();
    bool added = false;
    // While row index 1 is read, a third row is appended. The output must still equal
    // kExampleBytes, so that late row is not written.
    grid.onRead = [&](size_t row) {
        if (row == 1 && !added) {
            added = true;
            grid.rows.push_back({99, {{false, "late", 0}, {false, "late", 0}}});
        }
    };
    EXPECT_EQ(ExportToBytes(grid), Hex(kExampleBytes));
}

TEST_F(XlsExport, FooterRowsHoldTheTotalsOfNumericColumns)
{
    MemoryGrid grid = MemoryGrid::WithTextColumns({"Name", "Count"});
    grid.columns[1].kind = ExportFieldKind::Integer;
    // The footer row follows the three data rows as row 4. The text column is blank there and the
    // Integer column holds 2 + 5 = 7, with the null in between left out of the sum.
    grid.footers = 1;
    grid.AddEmptyRow().cells = {{false, "a", 0}, {false, "2", 2}};
    grid.AddEmptyRow().cells = {{false, "b", 0}, {true, "", 0}};
    grid.AddEmptyRow().cells = {{false, "c", 0}, {false, "5", 5}};

    const std::vector<Record> records = Records(ExportToBytes(grid));
    ASSERT_EQ(records.size(), 1u + 2u + 6u + 2u + 1u);
    EXPECT_EQ(records[9].id, kBlank);
    EXPECT_EQ(records[9].Row(), 4);
    EXPECT_EQ(records[10].id, kNumber);
    EXPECT_EQ(records[10].Row(), 4);
    EXPECT_EQ(records[10].Col(), 1);
    EXPECT_EQ(records[10].Number(), 7.0);
}

// --- the row limit ----------------------------------------------------------------------------

TEST_F(XlsExport, A65535RowTableFillsTheSheetToItsLastRow)
{
    // The title takes row 0 and the kMaxXlsRecords rows take rows 1 to 65535, so the last cell
    // before EOF is in row 65535 and holds "r65535".
    MemoryGrid grid = TallGrid(kMaxXlsRecords);
    const std::vector<Record> records = Records(ExportToBytes(grid));
    ASSERT_EQ(records.size(), 1u + 1u + 65535u + 1u);
    const Record &last = records[records.size() - 2];
    EXPECT_EQ(last.Row(), 65535);
    EXPECT_EQ(last.LabelBytes(), "r65535");
    EXPECT_EQ(records.back().id, kEof);
}

TEST_F(XlsExport, MoreRowsThanASheetHoldsAreRefusedBeforeAnythingIsWritten)
{
    const QString path = Path("kept.xls");
    testsupport::WriteFileBytes(path, "an older export");
    MemoryGrid grid = TallGrid(kMaxXlsRecords + 1);
    // One row too many must be refused before the file is opened. The old content survives, no
    // suspend and no cell read happen, and current id 5 stays. The translated message names the
    // limit and CSV.
    grid.MoveToId(5);

    try {
        ExportGridToFile(&TDBGridExportAsXLS::Create, grid, path, true);
        FAIL() << "the export was not refused";
    } catch (const ETooManyRecords &e) {
        EXPECT_EQ(e.message(), TranslateText(TextKeys::kTooManyRecordsForXls));
        EXPECT_TRUE(e.message().contains("65535"));
        EXPECT_TRUE(e.message().contains("CSV"));
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), "an older export");
    EXPECT_EQ(grid.suspendCalls, 0);
    EXPECT_EQ(grid.cellReads, 0);
    EXPECT_EQ(grid.CurrentId(), 5);

    // The same limit holds for a stream, and for a selection.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TDBGridExportAsXLS exporter;
    exporter.SetGrid(&grid);
    EXPECT_THROW(exporter.ExportToStream(buffer, true), ETooManyRecords);
    EXPECT_TRUE(buffer.data().isEmpty());
    for (qint64 id = 1; id <= kMaxXlsRecords; ++id)
        grid.selection.push_back(id);
    EXPECT_NO_THROW(exporter.ExportToStream(buffer, false));
}

TEST_F(XlsExport, AViewThatOutgrowsTheSheetDuringTheWalkStopsWithoutWrapping)
{
    // A view that does not number its rows cannot stop at the count it started with.
    MemoryGrid grid = TallGrid(kMaxXlsRecords);
    // With sequential off, the view's count cannot be relied on. onRead appends row 65536 while
    // the last of 65535 rows is read.
    grid.sequential = false;
    grid.onRead = [&](size_t row) {
        if (row + 1 == grid.rows.size() && grid.rows.size() == size_t(kMaxXlsRecords))
            grid.rows.push_back({kMaxXlsRecords + 1, {{false, "extra", 0}}});
    };
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TDBGridExportAsXLS exporter;
    exporter.SetGrid(&grid);
    // The walk stops with ETooManyRecords. Its output has no EOF, and its last record is still row
    // 65535, so the row number did not roll over to 0.
    EXPECT_THROW(exporter.ExportToStream(buffer, true), ETooManyRecords);
    const std::vector<Record> records = Records(buffer.data());
    ASSERT_FALSE(records.empty());
    EXPECT_NE(records.back().id, kEof);
    EXPECT_EQ(records.back().Row(), 65535);  // nothing overwrote row 0
    EXPECT_EQ(grid.suspendDepth, 0);
}

// --- failures ---------------------------------------------------------------------------------

TEST_F(XlsExport, AFileThatCannotBeCreatedIsReportedWithItsFullPathAndTheSystemsReason)
{
    MemoryGrid grid = ExampleGrid();
    grid.MoveToId(2);
    // A missing folder gives "Cannot create file" with the full path and the system's reason. No
    // file is made, and the grid's current row and suspend depth are left as they were.
    const QString missingFolder = Path("no such folder/out.xls");
    try {
        ExportGridToFile(&TDBGridExportAsXLS::Create, grid, missingFolder, true);
        FAIL() << "no error";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.message(), QString("Cannot create file \"%1\". %2").arg(missingFolder, MissingFolderReason()));
    }
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_EQ(grid.CurrentId(), 2);
    EXPECT_EQ(grid.suspendDepth, 0);

    // A relative name is reported with the folder it would have been created in.
    testsupport::WriteFileBytes(Path("plain file"), "x");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    try {
        ExportGridToFile(&TDBGridExportAsXLS::Create, grid, "plain file/out.xls", true);
        ADD_FAILURE() << "no error";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.message(), QString("Cannot create file \"%1\". %2")
                                   .arg(QDir(dir.path()).absoluteFilePath("plain file/out.xls"), FileInPathReason()));
    }
    QDir::setCurrent(previous);
}

TEST_F(XlsExport, AReadErrorLeavesThePartialFileWithoutEofAndRestoresTheGrid)
{
    MemoryGrid grid = ExampleGrid();
    grid.AddRow({QString("2018-05-03"), QString("11:00")});
    grid.MoveToId(3);
    // The throw comes while row index 1 is read. The file keeps only BOF, the two titles and the
    // first row's two cells, ending at "10:20" with no EOF after it.
    grid.onRead = [](size_t row) {
        if (row == 1)
            throw platform::Exception("the database went away");
    };
    const QString path = Path("partial.xls");
    try {
        ExportGridToFile(&TDBGridExportAsXLS::Create, grid, path, true);
        FAIL() << "no error";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.message(), "the database went away");
    }
    const QByteArray written = testsupport::ReadFileBytes(path);
    const std::vector<Record> records = Records(written);
    ASSERT_EQ(records.size(), 1u + 2u + 2u);  // BOF, titles, the first row
    EXPECT_EQ(records.back().LabelBytes(), "10:20");
    EXPECT_FALSE(written.endsWith(Hex("0A 00 00 00")));
    EXPECT_EQ(grid.CurrentId(), 3);
    EXPECT_EQ(grid.suspendDepth, 0);
}

TEST_F(XlsExport, AWriteErrorStopsTheExportWithTheDevicesReason)
{
    MemoryGrid grid = ExampleGrid();
    grid.MoveToId(1);
    const QByteArray full = Hex(kExampleBytes);
    // Each limit puts the failure at a different point: before anything, one byte short of the
    // 12-byte BOF, inside the cells, just before the 4-byte EOF and inside it. Each time the
    // message is "Cannot write the export. " plus the device's reason. What reached the device
    // must be a prefix of the full output, and the grid must be restored.
    for (qint64 limit : {qint64(0), qint64(11), qint64(40), qint64(full.size() - 4),
                         qint64(full.size() - 1)}) {
        FailingDevice device(limit);
        device.open(QIODevice::WriteOnly);
        TDBGridExportAsXLS exporter;
        exporter.SetGrid(&grid);
        try {
            exporter.ExportToStream(device, true);
            ADD_FAILURE() << "no error at limit " << limit;
        } catch (const platform::Exception &e) {
            EXPECT_EQ(e.message(), "Cannot write the export. the medium is full");
        }
        EXPECT_TRUE(full.startsWith(device.written)) << limit;
        EXPECT_EQ(grid.CurrentId(), 1);
        EXPECT_EQ(grid.suspendDepth, 0);
    }

    // A full disk, through the file's buffer.
    if (QFileInfo("/dev/full").exists()) {
        // On a file the message instead starts "Cannot write file" with the path, and carries the
        // system's reason.
        MemoryGrid tall = TallGrid(20000);
        try {
            ExportGridToFile(&TDBGridExportAsXLS::Create, tall, "/dev/full", true);
            ADD_FAILURE() << "writing to /dev/full succeeded";
        } catch (const platform::Exception &e) {
            EXPECT_TRUE(e.message().startsWith("Cannot write file \"/dev/full\". ")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("No space left on device")) << e.message().toStdString();
        }
        EXPECT_EQ(tall.suspendDepth, 0);
    }
}

namespace {

// Counts CountedExporter objects that are constructed and not yet destroyed. It must be 0 after
// ExportGridToFile both succeeds and throws.
int liveExporters = 0;

class CountedExporter : public TDBGridExportAsXLS
{
public:
    CountedExporter() { ++liveExporters; }
    ~CountedExporter() override { --liveExporters; }
    // Returns the base pointer type, so it fits where &TDBGridExportAsXLS::Create is passed.
    static std::unique_ptr<TDBGridExport> Create() { return std::make_unique<CountedExporter>(); }
};

} // namespace

TEST_F(XlsExport, ExportGridToFileFreesTheExporterAlsoWhenTheExportFails)
{
    MemoryGrid grid = ExampleGrid();
    ExportGridToFile(&CountedExporter::Create, grid, Path("ok.xls"), true);
    EXPECT_EQ(liveExporters, 0);
    EXPECT_THROW(ExportGridToFile(&CountedExporter::Create, grid, Path("none/x.xls"), true),
                 platform::Exception);
    EXPECT_EQ(liveExporters, 0);
}

TEST_F(XlsExport, AnExistingFileIsReplaced)
{
    const QString path = Path("old.xls");
    // 5000 old bytes are more than the export's, so exact equality with kExampleBytes shows the
    // file was truncated.
    testsupport::WriteFileBytes(path, QByteArray(5000, 'z'));
    MemoryGrid grid = ExampleGrid();
    ExportGridToFile(&TDBGridExportAsXLS::Create, grid, path, true);
    EXPECT_EQ(testsupport::ReadFileBytes(path), Hex(kExampleBytes));
}
