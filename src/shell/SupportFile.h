#pragma once
// SupportFile: the one zip file a clinic mails when it reports a fault. It holds
//   LineRecordings/<name>  the newest line recordings of LineRecordingsFolder() (newest first by
//                          modification time, within MaxRecordings files and MaxRecordingBytes)
//   HB.dbg                 the diagnostic log (LogFilePath())
//   HBAPP.INI              the settings (SettingsFilePath())
//   about.txt              the program's version, the operating system, when the file was made,
//                          and what was left out and why
// and nothing else: never the result database, nor any other file of DataPath. A source that
// is missing is left out; one that cannot be read is left out and named in about.txt.
//
// The paths come from the folders when Write runs, so SetupFolders must have run. GUI thread.

#include <QDateTime>
#include <QString>
#include <QStringList>

class SupportFile
{
public:
    // version: the program's version as the About box shows it.
    explicit SupportFile(QString version);

    int MaxRecordings = 5;
    qint64 MaxRecordingBytes = 20 * 1024 * 1024;

    // Writes the zip to zipPath, replacing any file there (file times: the sources'
    // modification times, now for about.txt). Throws platform::Exception naming the full path
    // and the system's reason (TextKeys::kCannotCreateFile, kCannotWriteFile) when the zip
    // cannot be made or written; a partly written zip is removed first.
    void Write(const QString &zipPath, const QDateTime &now = QDateTime::currentDateTime()) const;

    // "KELO_HB_METER-support-YYYYMMDD-HHMMSS.zip" with the local date and time.
    static QString DefaultFileName(const QDateTime &localNow = QDateTime::currentDateTime());

private:
    QString version_;
};
