// Help > Save support file... on the real main window (the export tests' world: a German
// program folder, a data folder with a result database, scripted dialogs).

#include "ExportTestSupport.h"

#include "platform/Dialogs.h"
#include "shell/Folders.h"
#include "store/DataModule.h"
#include "support/TestSupport.h"
#include "ui/TSaveDialog.h"
#include "ui/TfrmMain.h"

#include <QAction>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using SupportFileCommand = exporttest::ExportWindowTest;

TEST_F(SupportFileCommand, HelpMenuSavesTheZipWhereChosenAndSaysSo)
{
    ASSERT_TRUE(QDir().mkpath(LineRecordingsFolder()));
    testsupport::WriteFileBytes(LineRecordingsFolder() + "/line.txt", "<STX>0012 14.2 g/dL<ETX>");
    EXPECT_EQ(window->mnuSupportFile->text(), QStringLiteral("Supportdatei speichern..."));

    // Cancelled: nothing written, nothing said.
    window->mnuSupportFile->trigger();
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    const platform::SaveFileRequest &request = dialogs.saveRequests[0];
    EXPECT_EQ(request.title, QStringLiteral("Supportdatei speichern"));
    EXPECT_EQ(request.filter, QStringLiteral("Zip (*.zip)|*.zip"));
    EXPECT_TRUE(QRegularExpression(R"(/KELO_HB_METER-support-\d{8}-\d{6}\.zip$)").match(request.fileName).hasMatch())
        << request.fileName.toStdString();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // A name without the extension gets it.
    dialogs.saveAnswers.push_back(Path(QString::fromUtf8("Störung")));
    window->mnuSupportFile->trigger();
    EXPECT_TRUE(dialogs.errors.empty());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Die Supportdatei wurde gespeichert."));
    EXPECT_EQ(dialogs.boxes[0].style, unsigned(platform::MB_OK | platform::MB_ICONINFORMATION));
    EXPECT_TRUE(testsupport::ReadFileBytes(Path(QString::fromUtf8("Störung.zip"))).startsWith("PK\x03\x04"));

    // The exports find the dialog as they left it.
    EXPECT_TRUE(window->SaveDialog->Filter.isEmpty());
}

} // namespace
