/*
 * Tests for SupportFile, which writes a zip of the newest line recordings within a count and byte
 * limit, the HB.dbg log from AppDataPath, HBAPP.INI from DataPath, and an about.txt of its own.
 * The fixture points both folder globals into a temporary directory and plants result files in
 * DataPath/data that no zip may hold. Written zips are read back with minizip's unzip API to check
 * each entry's name, order, bytes, deflate method, CRC and modification time. Targets that cannot
 * be written are checked for the error text and for leaving nothing behind.
 */
#include "shell/SupportFile.h"
#include "shell/Folders.h"
#include "platform/Exception.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unzip.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// One entry as ReadZip found it; modified is rebuilt from the zip's broken-down date and time.
struct ZipEntry
{
    QString name;
    QByteArray bytes;
    QDateTime modified;
};

// The entries of a zip, in the order they were written, read with minizip's unzip side.
std::vector<ZipEntry> ReadZip(const QString &path)
{
    std::vector<ZipEntry> entries;
    // unzOpen64 takes a narrow path, so the name is encoded with Qt's file-name encoding.
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    EXPECT_NE(zip, nullptr) << path.toStdString();
    if (zip == nullptr)
        return entries;
    // The loop ends when unzGoToNextFile returns anything but UNZ_OK, which it does after the last
    // entry.
    for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
        char name[512] = {};
        unz_file_info64 info{};
        EXPECT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        EXPECT_EQ(info.compression_method, static_cast<uLong>(Z_DEFLATED)) << name;
        EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        // The buffer is sized from the entry's recorded uncompressed size, and the read must
        // return exactly that many bytes.
        QByteArray bytes(static_cast<qsizetype>(info.uncompressed_size), '\0');
        EXPECT_EQ(unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size())), bytes.size());
        // Closing an entry that was read to its end is where minizip checks the CRC, so a bad
        // checksum shows here as a non-OK result.
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << "CRC of " << name;
        const tm_unz &t = info.tmu_date;
        // tm_unz counts months from 0, hence the +1.
        entries.push_back({QString::fromUtf8(name), bytes,
                           QDateTime(QDate(int(t.tm_year), int(t.tm_mon) + 1, int(t.tm_mday)),
                                     QTime(int(t.tm_hour), int(t.tm_min), int(t.tm_sec)))});
    }
    unzClose(zip);
    return entries;
}

class SupportFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        // AppDataPath ends with a slash and is joined by plain concatenation below; DataPath has
        // none and is joined with '/'.
        AppDataPath = tmp_.path() + "/app/KELODATA/";
        DataPath = tmp_.path() + "/root/KELODATA";
        ASSERT_TRUE(QDir().mkpath(AppDataPath));
        ASSERT_TRUE(QDir().mkpath(DataPath + "/data"));
        // Always there and never to be taken: the results and any other file of the data folder.
        WriteFileBytes(DataPath + "/data/HB_data1.dat", "results");
        WriteFileBytes(DataPath + "/data/HB_data1.bak", "older results");
    }
    void TearDown() override
    {
        AppDataPath = saved_[0];
        DataPath = saved_[1];
    }

    // A file with the given bytes, modified secondsAgo before a fixed moment.
    void Put(const QString &path, const QByteArray &bytes, int secondsAgo = 0)
    {
        WriteFileBytes(path, bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The file is opened only to set its modification time, so each source has a known time to
        // compare with its zip entry.
        ASSERT_TRUE(file.setFileTime(kBase.addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    }

    // An even second count, which the two-second steps of zip times keep exactly; every offset
    // below is whole minutes.
    const QDateTime kBase{QDate(2026, 3, 14), QTime(9, 26, 54)};
    QTemporaryDir tmp_;
    // Member initializers run when the fixture is built, before SetUp changes the globals, so
    // TearDown can restore their earlier values.
    const QString saved_[2] = {AppDataPath, DataPath};
};

} // namespace

// What goes into the zip and what never does. Recordings r1 (oldest) to r7 (newest), within
// 5 files and 1000 bytes: r6 would pass the bytes and is left out, r1 is one file too many.
TEST_F(SupportFileTest, HoldsTheNewestRecordingsLogAndSettingsAndNeverTheResults)
{
    enum class Log { Missing, File, Unreadable };
    struct Case
    {
        const char *name;
        bool recordings;
        Log log;
        bool settings;
        QStringList entries;
        QStringList aboutSays;
    };
    // Lines about.txt must hold in every case; the build date and system texts are checked by
    // their start only.
    const QStringList kAbout = {"Program version: 9.8.7", "Made: 2026-", "Operating system: ", "CPU architecture: "};
    const std::vector<Case> cases = {
        {"everything", true, Log::File, true,
         {"LineRecordings/r7.txt", "LineRecordings/r5.txt", "LineRecordings/r4.txt", "LineRecordings/r3.txt",
          "LineRecordings/r2.txt", "HB.dbg", "HBAPP.INI", "about.txt"},
         {"Line recordings included: 5 of 7", "LineRecordings/r6.txt (950 bytes)", "LineRecordings/r1.txt"}},
        {"nothing but about.txt when every source is missing", false, Log::Missing, false, {"about.txt"},
         {"Line recordings included: 0 of 0"}},
        {"an unreadable log is left out and named", false, Log::Unreadable, true, {"HBAPP.INI", "about.txt"},
         {"HB.dbg: cannot be read"}},
    };
    // The folders are shared by all cases, so each case first removes the recordings, the log (as
    // a folder or a file) and the settings left by the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString recordings = LineRecordingsFolder();
        QDir(recordings).removeRecursively();
        QDir(AppDataPath + "HB.dbg").removeRecursively();
        QFile::remove(AppDataPath + "HB.dbg");
        QFile::remove(DataPath + "/HBAPP.INI");
        std::map<QString, std::pair<QByteArray, QDateTime>> sources;   // name in the zip: bytes, time
        if (c.recordings) {
            ASSERT_TRUE(QDir().mkpath(recordings));
            for (int i = 1; i <= 7; ++i) {
                // Recording i has 100 bytes, except r6 with 950, and is (8 - i) minutes old.
                // Newest first: r7 (100) plus r6 would make 1050, past 1000, so r6 is skipped. r5
                // to r2 then bring five files and 500 bytes, and r1 would be a sixth.
                const QByteArray bytes(i == 6 ? 950 : 100, char('a' + i));
                Put(recordings + QString("/r%1.txt").arg(i), bytes, (8 - i) * 60);
                sources[QString("LineRecordings/r%1.txt").arg(i)] = {bytes, kBase.addSecs(-(8 - i) * 60)};
            }
        }
        if (c.log == Log::File) {
            Put(AppDataPath + "HB.dbg", "14.03.2026 09:00:00:Open port COM5\r\n", 3600);
            sources["HB.dbg"] = {"14.03.2026 09:00:00:Open port COM5\r\n", kBase.addSecs(-3600)};
        } else if (c.log == Log::Unreadable) {
            ASSERT_TRUE(QDir().mkpath(AppDataPath + "HB.dbg"));   // a folder where the log would be
        }
        if (c.settings) {
            Put(DataPath + "/HBAPP.INI", "[COMM]\r\nPort=COM5\r\n", 7200);
            sources["HBAPP.INI"] = {"[COMM]\r\nPort=COM5\r\n", kBase.addSecs(-7200)};
        }

        // A name only Unicode can say: minizip reaches the file through the program's own I/O.
        const QString target = tmp_.path() + QString::fromUtf8("/Prüfung-Łódź.zip");
        SupportFile support(QStringLiteral("9.8.7"));
        support.MaxRecordings = 5;
        support.MaxRecordingBytes = 1000;
        // The time passed to Write becomes about.txt's own time, checked against kBase below.
        support.Write(target, kBase);

        const QString copy = tmp_.path() + "/readback.zip";
        QFile::remove(copy);
        // The zip is read from a copy with a plain name, so the reading side never depends on the
        // Unicode name.
        ASSERT_TRUE(QFile::copy(target, copy));
        const std::vector<ZipEntry> entries = ReadZip(copy);
        QStringList names;
        for (const ZipEntry &entry : entries) {
            names << entry.name;
            if (entry.name == "about.txt") {
                for (const QString &text : kAbout + c.aboutSays)
                    EXPECT_TRUE(entry.bytes.contains(text.toUtf8())) << text.toStdString() << " in\n"
                                                                     << entry.bytes.toStdString();
                EXPECT_EQ(entry.modified, kBase);
                continue;
            }
            // For a name not in sources, operator[] inserts an empty pair, which then fails on
            // both bytes and time.
            EXPECT_EQ(entry.bytes, sources[entry.name].first) << entry.name.toStdString();
            EXPECT_EQ(entry.modified, sources[entry.name].second) << entry.name.toStdString();
        }
        // The list also fixes the order: recordings newest first, then the log, the settings and
        // about.txt.
        EXPECT_EQ(names, c.entries);
    }
}

// A zip that cannot be written is an error naming the file and the system's reason, and no
// part of it stays behind.
TEST_F(SupportFileTest, AnUnwritableTargetFailsWithTheReasonAndLeavesNoFile)
{
    // Enough for more than one write of minizip's buffer.
    ASSERT_TRUE(QDir().mkpath(LineRecordingsFolder()));
    // Varied bytes rather than 200000 zeros, which deflate would shrink to almost nothing.
    QByteArray noise(200000, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) >> 3);
    Put(LineRecordingsFolder() + "/r1.txt", noise);

    struct Case
    {
        const char *name;
        QString target;
        const char *says;
    };
    std::vector<Case> cases = {
        {"a folder that does not exist", tmp_.path() + "/missing/support.zip", "Cannot create file"},
        {"a folder in place of the file", tmp_.path() + "/app", "Cannot create file"},
#ifndef _WIN32
        {"a full disk", "/dev/full", "No space left on device"},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The app folder exists before and must still exist after; the other targets must not
        // appear, and no case may leave a file at its target.
        const bool existed = QFileInfo::exists(c.target);
        try {
            SupportFile(QStringLiteral("1.0.0")).Write(c.target);
            ADD_FAILURE() << "no error";
        } catch (const platform::Exception &error) {
            // The message must hold the target's absolute path as well as the system's reason
            // text.
            EXPECT_TRUE(error.message().contains(QFileInfo(c.target).absoluteFilePath())) << error.what();
            EXPECT_TRUE(error.message().contains(c.says)) << error.what();
        }
        EXPECT_EQ(QFileInfo::exists(c.target), existed);
        EXPECT_FALSE(QFileInfo(c.target).isFile());
    }
    // No partial zip or other stray file may remain at the temporary folder's top level.
    EXPECT_EQ(QDir(tmp_.path()).entryList(QDir::Files), QStringList());
}
