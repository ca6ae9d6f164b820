/*
 * Runs Help > Save support file: it points the shared save dialog at a zip in the documents folder
 * and writes the file there, then reports success. The dialog's four settings are copied first and
 * restored on every way out: cancel, success or exception.
 */
#include "ui/SupportFileCommand.h"

#include "i18n/TextKeys.h"
#include "i18n/TranslateText.h"
#include "shell/MessageBoxes.h"
#include "shell/SupportFile.h"
#include "ui/FrmAbout.h"
#include "ui/TSaveDialog.h"

#include <QDir>
#include <QScopeGuard>
#include <QStandardPaths>

#include <tuple>

namespace {

// The user's documents folder, else the home folder.
QString DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

} // namespace

void SaveSupportFileCommand(TSaveDialog &SaveDialog)
{
    const auto restore = qScopeGuard([&SaveDialog, saved = std::make_tuple(SaveDialog.DefaultExt, SaveDialog.Filter,
                                                                          SaveDialog.Title, SaveDialog.FileName)] {
        // Runs when restore leaves scope, including when Write throws, so the next user of the
        // dialog sees its old settings.
        std::tie(SaveDialog.DefaultExt, SaveDialog.Filter, SaveDialog.Title, SaveDialog.FileName) = saved;
    });
    QString title = TranslateText(TextKeys::kSaveSupportFile);
    // Strips trailing characters from the menu caption, so "Save support file..." becomes the
    // title "Save support file".
    while (title.endsWith(QLatin1Char('.')) || title.endsWith(QChar(0x2026)))
        title.chop(1);
    SaveDialog.DefaultExt = QStringLiteral("*.zip");
    SaveDialog.Filter = QStringLiteral("Zip (*.zip)|*.zip");
    SaveDialog.Title = title;
    SaveDialog.FileName = DocumentsFolder() + QLatin1Char('/') + SupportFile::DefaultFileName();
    if (!SaveDialog.Execute())
        return;
    QString fileName = SaveDialog.FileName;
    // The name gets .zip when it lacks it in any case: "report" becomes "report.zip", while
    // "REPORT.ZIP" is kept.
    if (!fileName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        fileName += QLatin1String(".zip");

    SupportFile(TFrmAbout::VersionNumber()).Write(fileName);
    // Reached only after Write returns; a failed write leaves by exception without this box.
    InfoBox(TextKeys::kSupportFileSaved);
}
