/*
 * Builds the export tests' world and reads the .xls files they write. SetUp lays out a temporary
 * program folder with a German language file, sets German regional settings and code page 1252,
 * and creates the result database. It then makes the data module and then the main window, and
 * TearDown takes these down in the reverse order. Append stages one result in the data module's
 * result view, and Store writes a list of them in one batch. ReadWithSheetJs runs node on
 * read-xls.js and parses the JSON it prints into a Sheet.
 */
#include "ExportTestSupport.h"

#include "shell/Folders.h"
#include "shell/Settings.h"
#include "platform/CodePage.h"
#include "platform/RegionalSettings.h"
#include "store/DataModule.h"
#include "store/ResultLogSchema.h"
#include "store/ResultView.h"
#include "support/TestSupport.h"
#include "ui/TDBGrid.h"
#include "ui/TfrmMain.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace exporttest {

namespace {

// The German texts the exports show (UTF-8 with a byte-order mark).
const QByteArray kGermanFile =
    "\xEF\xBB\xBF!LanguageID=1031\r\n"
    "Test Number=Testnummer\r\n"
    "Date=Datum\r\n"
    "Time=Zeit\r\n"
    "Hemoglobin=H\xC3\xA4moglobin\r\n"
    "Hematocrit=H\xC3\xA4matokrit\r\n"
    "Export to CSV File=In CSV-Datei exportieren\r\n"
    "Export Excel=Nach Excel exportieren\r\n"
    "Excel File=Excel-Datei\r\n"
    "Export All Data Success!=Alle Daten exportiert!\r\n"
    "The selected file is in use!=Die Datei ist in Gebrauch!\r\n"
    "Message=Meldung\r\n"
    "Save support file...=Supportdatei speichern...\r\n"
    "The support file is saved.=Die Supportdatei wurde gespeichert.\r\n";

} // namespace

void ExportWindowTest::SetUp()
{
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(dir.isValid());
    QDir(root.path()).mkpath(QStringLiteral("bin/1031"));
    QDir(root.path()).mkpath(QStringLiteral("KELODATA/data"));
    QDir(root.path()).mkpath(QStringLiteral("appdata/KELODATA"));
    // The file sits under bin/1031 to match the 1031 handed to the folders next, so the exports
    // show its German texts.
    testsupport::WriteFileBytes(root.filePath(QStringLiteral("bin/1031/KELO_HB_METER.txt")), kGermanFile);
    folders.emplace(root, 1031);
    // German regional settings: ";" lists, "." in dates; texts in Windows-1252.
    platform::SetRegionalLocale(QLocale(QStringLiteral("de_DE")));
    platform::SetAnsiCodePage(1252);
    // The database file must exist before TDM is constructed, which is why DatabaseOpened can be
    // asserted right after.
    store::CreateResultDatabase(DataPath + QStringLiteral("/data/HB_data1.dat"));

    dm = std::make_unique<TDM>();
    ASSERT_TRUE(DatabaseOpened);
    ASSERT_TRUE(dm->qryResultLog && dm->qryResultLog->Active());
    // The window is made after the data module, and TearDown resets it first, because the window
    // is built over the data module.
    window = std::make_unique<TfrmMain>();
    window->resize(1000, 600);
}

void ExportWindowTest::TearDown()
{
    window.reset();
    dm.reset();
    folders.reset();
    // Restores the regional locale, and code page 0 undoes the 1252 set in SetUp.
    platform::ResetRegionalLocale();
    platform::SetAnsiCodePage(0);
}

void ExportWindowTest::Append(const Result &result)
{
    using store::ResultColumn;
    store::ResultView &view = *dm->qryResultLog;
    view.Append();
    // A nullopt recID leaves fRecID untouched, so the row keeps NULL there.
    if (result.recID)
        view.SetFieldValue(ResultColumn::fRecID, *result.recID);
    view.SetFieldValue(ResultColumn::fDateTime, result.dateTime);
    view.SetFieldValue(ResultColumn::fHB, result.hb);
    view.SetFieldValue(ResultColumn::fHB_Unit, result.hbUnit);
    view.SetFieldValue(ResultColumn::fHB_Flag, result.hbFlag);
    view.SetFieldValue(ResultColumn::fHCT, result.hct);
    view.SetFieldValue(ResultColumn::fHCT_Unit, result.hctUnit);
    view.SetFieldValue(ResultColumn::fHCT_Flag, result.hctFlag);
    view.SetFieldValue(ResultColumn::fTransferTime, result.transferTime);
    view.Post();
}

void ExportWindowTest::Store(std::initializer_list<Result> results)
{
    for (const Result &result : results)
        Append(result);
    // The appended rows stay pending in the view until this single write.
    dm->qryResultLog->UpdateBatch();
}

QString ExportWindowTest::CurrentRecID() const
{
    return dm->qryResultLog->FieldText(store::ResultColumn::fRecID);
}

int ExportWindowTest::GridCurrentRow() const
{
    return window->GridRec->currentIndex().row();
}

QString SheetJsMissingReason()
{
    // An empty QString means both node and the SheetJS package were found.
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed; scripts/bootstrap installs it");
    if (!QFileInfo::exists(QStringLiteral(KELO_SOURCE_DIR "/tools/xls-check/node_modules/xlsx/package.json")))
        return QStringLiteral("SheetJS is missing from tools/xls-check/node_modules; scripts/bootstrap installs it");
    return QString();
}

Sheet ReadWithSheetJs(const QString &path)
{
    Sheet sheet;
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("node")),
                  {QStringLiteral(KELO_SOURCE_DIR "/tools/xls-check/read-xls.js"), path});
    // Waits up to 120000 ms. On timeout the process is killed and reaped, and the Sheet returns
    // with read still false.
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "SheetJS did not finish";
        process.kill();
        process.waitForFinished();
        return sheet;
    }
    const QByteArray output = process.readAllStandardOutput();
    // A nonzero exit reports stderr and returns an unread Sheet.
    if (process.exitCode() != 0) {
        ADD_FAILURE() << "SheetJS could not read " << path.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return sheet;
    }
    const QJsonObject top = QJsonDocument::fromJson(output).object();
    sheet.read = true;
    sheet.rows = top[QStringLiteral("rows")].toInt();
    sheet.cols = top[QStringLiteral("cols")].toInt();
    // Each cell is a JSON array [row, col, type, value]. For example, [2, 0, "n", 14.2] is stored
    // under key {2, 0} with type "n".
    for (const QJsonValue cell : top[QStringLiteral("cells")].toArray()) {
        const QJsonArray c = cell.toArray();
        sheet.cells[{c[0].toInt(), c[1].toInt()}] = {c[2].toString(), c[3]};
    }
    return sheet;
}

} // namespace exporttest
