// The line recording's format and the recorder's files, without a port: what the receive thread
// hands over is written with its order and kinds, damaged files are refused with the place
// named, and the limits delete the oldest recordings.

#include "comm/LineRecorder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using linerecording::Record;

// Gives an empty array when the file cannot be opened, so a missing file shows up as a refused
// recording in the assertion that follows.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Line errors cannot be made on a pseudo-terminal (the port tests record the bytes and the
// hang-up): the recorder is handed one directly.
TEST(LineRecorder, WritesALineErrorWithItsFlags)
{
    QTemporaryDir dir;
    TLineRecordingOptions options;
    options.folder = dir.path();
    QString path;
    {
        const auto recorder = TLineRecorder::Begin(options, {});
        ASSERT_TRUE(recorder);
        // The path is taken while the recorder exists; the inner scope ends the recorder before
        // the file is parsed.
        path = recorder->FilePath();
        // The flags are written as four bytes, lowest first: 0x0108 becomes 08 01 00 00, as the
        // check on the first record expects.
        recorder->LineError(0x0108);
        recorder->HangUp();
    }
    QString error;
    const auto recording = linerecording::Parse(ReadAll(path), error);
    ASSERT_TRUE(recording) << error.toStdString();
    // Exactly two records, in the order of the calls: the line error, then the hang-up.
    ASSERT_EQ(recording->records.size(), 2u);
    EXPECT_EQ(recording->records[0].kind, linerecording::kLineError);
    EXPECT_EQ(recording->records[0].bytes, QByteArray("\x08\x01\0\0", 4));
    EXPECT_EQ(recording->records[1].kind, linerecording::kHangUp);
}

TEST(LineRecording, DamagedFilesAreRefusedNamingTheOffset)
{
    // One record of each kind.
    QByteArray good = linerecording::EncodeHeader({{QStringLiteral("port"), QStringLiteral("COM5")}});
    // Times 10, 12 and 250 rise, so only the edited case below breaks the time order.
    linerecording::AppendRecord(good, {10, linerecording::kData, "ID: 0001\r"});
    linerecording::AppendRecord(good, {12, linerecording::kLineError, QByteArray("\x08\0\0\0", 4)});
    linerecording::AppendRecord(good, {250, linerecording::kHangUp, {}});
    // Offset of the first record: the header ends with an empty line, and the records begin just
    // after its two newlines.
    const qsizetype records = good.indexOf("\n\n") + 2;
    // Copies the good file with one byte replaced, so each case differs from a valid file in that
    // byte only.
    auto withByte = [&](qsizetype at, char value) {
        QByteArray file = good;
        file[at] = value;
        return file;
    };
    // Start of the second record: the first one's 7-byte head (the size the cut-short case names)
    // plus its 9 data bytes, ID: 0001 and a carriage return.
    const qsizetype second = records + linerecording::kRecordHead + 9;
    // Builds the expected error text for a record, naming its offset as the parser is expected to.
    auto at = [](qsizetype offset, const char *rest) { return QStringLiteral("offset %1%2").arg(offset).arg(QLatin1String(rest)); };
    // The edits imply the head layout: the time starts at head byte 0, low byte first (setting it
    // to 9 falls below the first record's 10), the kind is at byte 4 and the length at byte 5, so
    // a line error's length set to 5 is refused.
    const struct
    {
        const char *name;
        QByteArray file;
        QString said;
    } cases[] = {
        {"not a recording", QByteArray("ID: 0001\r\n"), QStringLiteral("not a line recording")},
        {"header without its end", good.left(records - 1), QStringLiteral("the header does not end")},
        {"head cut short", good.left(records + 3), at(records, " is cut short (3 of its 7 head bytes)")},
        {"bytes cut short", good.left(records + 10), at(records, " is cut short (3 of its 9 bytes)")},
        {"unknown kind", withByte(records + 4, 'Z'), at(records, " is of an unknown kind")},
        {"line error of 5 bytes", withByte(second + 5, 5), at(second, " has a wrong length (5)")},
        {"time going back", withByte(second, 9), at(second, " is earlier than the one before it")},
    };
    // Each damaged file must be refused, and its error must contain the expected text, which for
    // record errors names the record's offset.
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(linerecording::Parse(c.file, error)) << c.name;
        EXPECT_TRUE(error.contains(c.said)) << c.name << ": " << error.toStdString();
    }
    QString error;
    // The unedited file parses, so each refusal above comes from its edit alone.
    EXPECT_TRUE(linerecording::Parse(good, error)) << error.toStdString();
}

TEST(LineRecorder, LimitsDeleteTheOldestRecordings)
{
    // Five earlier recordings of 1000 bytes, the newest last; the new one counts as one.
    const struct
    {
        int keepCount;
        qint64 keepBytes;
        QStringList left; // the earlier recordings still there
    } cases[] = {
        {20, 1 << 20, {"line-1.rec", "line-2.rec", "line-3.rec", "line-4.rec", "line-5.rec"}},
        {3, 1 << 20, {"line-4.rec", "line-5.rec"}},
        {1, 1 << 20, {}},
        {20, 2500, {"line-4.rec", "line-5.rec"}},
        {20, 999, {}},
    };
    // Each case starts from a fresh folder. Worked: keepCount 3 keeps the new recording and the
    // two newest earlier ones, line-4 and line-5; keepBytes 2500 keeps the same two, as a third
    // 1000-byte file would pass the limit with the new one counted; 999 leaves only the new one.
    for (const auto &c : cases) {
        QTemporaryDir dir;
        // Ten days back, one second apart by index: line-5.rec is the newest earlier recording and
        // line-1.rec the oldest.
        const QDateTime longAgo = QDateTime::currentDateTime().addDays(-10);
        for (int i = 1; i <= 5; ++i) {
            QFile old(dir.filePath(QStringLiteral("line-%1.rec").arg(i)));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(1000, 'r'));
            old.flush(); // before the time is set, or the write sets it again
            old.setFileTime(longAgo.addSecs(i), QFileDevice::FileModificationTime);
        }
        // A file not named like a recording; the check at the end expects it to survive every
        // limit.
        QFile other(dir.filePath(QStringLiteral("notes.txt")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));

        TLineRecordingOptions options;
        options.folder = dir.path();
        options.keepCount = c.keepCount;
        options.keepBytes = c.keepBytes;
        const auto recorder = TLineRecorder::Begin(options, {});
        ASSERT_TRUE(recorder);
        // Newest first, the new recording heads the list; the rest is reversed to oldest first to
        // match the order written in the cases.
        QStringList left = TLineRecorder::RecordingsNewestFirst(dir.path());
        EXPECT_EQ(left.takeFirst().toStdString(), QFileInfo(recorder->FilePath()).fileName().toStdString());
        std::reverse(left.begin(), left.end());
        EXPECT_EQ(left.join(u' ').toStdString(), c.left.join(u' ').toStdString()) << c.keepCount << " recordings, " << c.keepBytes << " bytes";
        EXPECT_TRUE(other.exists());
    }
}

TEST(LineRecorder, AFolderThatCannotBeMadeIsReportedAndRecordsNothing)
{
    QTemporaryDir dir;
    // A regular file where a folder is expected, so the recording folder below it cannot be
    // created.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    QStringList reports;
    TLineRecordingOptions options;
    options.folder = blocker.fileName() + QStringLiteral("/LineRecordings");
    options.report = [&](const QString &text) { reports << text; };
    // Begin fails and reports exactly once, through options.report.
    EXPECT_FALSE(TLineRecorder::Begin(options, {}));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Line recording not made: "))) << reports[0].toStdString();
    // An empty folder turns recording off: Begin returns nothing and adds no report.
    options.folder.clear();
    EXPECT_FALSE(TLineRecorder::Begin(options, {}));
    EXPECT_EQ(reports.size(), 1); // off is no failure
}
