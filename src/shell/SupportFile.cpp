/*
 * Builds the support zip. Write chooses the sources: the newest line recordings within the count
 * and byte limits, then the log and the settings file. It reads each source whole and adds it
 * through ZipWriter, then adds about.txt describing the program, the system and whatever was left
 * out. ZipWriter drives minizip through callback functions over a QFile held in a ZipStream. Every
 * callback notes the first failure's reason, and Fail turns that reason into a
 * platform::Exception. A ZipWriter destroyed before Finish succeeds removes its file, so an
 * exception from any step leaves no partial zip behind.
 */
#include "shell/SupportFile.h"

#include "i18n/TextKeys.h"
#include "i18n/TranslateText.h"
#include "platform/Exception.h"
#include "shell/Folders.h"
#include "shell/Log.h"
#include "shell/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

#include <zip.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// minizip reaches the zip through these callbacks, over a QFile that the writer owns: minizip
// would open names in the local 8-bit encoding, which on Windows cannot say every path. The
// "file name" minizip passes to the open callback is that stream. A failing call keeps the
// system's reason, which QFile forgets when it closes.
struct ZipStream
{
    QFile file;
    // Holds the first failure only. Later failures keep this reason.
    QString reason;

    // Passes the result through unchanged and records the file's error text only on the first
    // failure, so the reported reason is the earliest one.
    template <typename T> T Note(T result, bool ok)
    {
        if (!ok && reason.isEmpty())
            reason = file.errorString();
        return result;
    }
};

// The "name" is the ZipStream that ZipWriter passed to zipOpen2_64. The stream itself is returned
// as minizip's handle, or null when opening fails. Create mode truncates an existing file; the
// read filter opens read-only; anything else opens read-write.
voidpf ZCALLBACK OpenZip(voidpf, const void *name, int mode)
{
    auto *zip = static_cast<ZipStream *>(const_cast<void *>(name));
    QIODevice::OpenMode how = QIODevice::Unbuffered;
    if ((mode & ZLIB_FILEFUNC_MODE_CREATE) != 0)
        how |= QIODevice::ReadWrite | QIODevice::Truncate;
    else if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ)
        how |= QIODevice::ReadOnly;
    else
        how |= QIODevice::ReadWrite;
    const bool opened = zip->file.open(how);
    return zip->Note(opened ? zip : nullptr, opened);
}

// A failed read (a negative count) reports 0 bytes to minizip and notes the failure.
uLong ZCALLBACK ReadZip(voidpf, voidpf stream, void *buffer, uLong size)
{
    auto *zip = static_cast<ZipStream *>(stream);
    const qint64 got = zip->file.read(static_cast<char *>(buffer), static_cast<qint64>(size));
    return zip->Note(got < 0 ? 0 : static_cast<uLong>(got), got >= 0);
}

// A short write returns the count actually written but is still noted as a failure, so ZipError
// reports it.
uLong ZCALLBACK WriteZip(voidpf, voidpf stream, const void *buffer, uLong size)
{
    auto *zip = static_cast<ZipStream *>(stream);
    const qint64 put = zip->file.write(static_cast<const char *>(buffer), static_cast<qint64>(size));
    return zip->Note(put < 0 ? 0 : static_cast<uLong>(put), put == static_cast<qint64>(size));
}

ZPOS64_T ZCALLBACK TellZip(voidpf, voidpf stream)
{
    return static_cast<ZPOS64_T>(static_cast<ZipStream *>(stream)->file.pos());
}

// SET seeks from 0, CUR from the current position and END from the size; END with offset 0 moves
// to the end of the file. Returns 0 on success and -1 on failure.
long ZCALLBACK SeekZip(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *zip = static_cast<ZipStream *>(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = zip->file.pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = zip->file.size();
    const bool moved = zip->file.seek(base + static_cast<qint64>(offset));
    return zip->Note(moved ? 0L : -1L, moved);
}

// Flushes first and notes any failure before closing. The error state is checked again after
// close, because closing can fail too. Returns 0 on success and -1 on failure.
int ZCALLBACK CloseZip(voidpf, voidpf stream)
{
    auto *zip = static_cast<ZipStream *>(stream);
    bool closed = zip->file.flush();
    zip->Note(0, closed);
    zip->file.close();
    closed = zip->Note(closed, closed && zip->file.error() == QFileDevice::NoError);
    return closed ? 0 : -1;
}

// Non-zero once any callback has recorded a reason.
int ZCALLBACK ZipError(voidpf, voidpf stream)
{
    return static_cast<ZipStream *>(stream)->reason.isEmpty() ? 0 : 1;
}

struct Source
{
    QString path;
    QString nameInZip;
};

// Bit 11 of a zip entry's flags: its name is UTF-8.
constexpr uLong kUtf8Names = 1u << 11;

class ZipWriter
{
public:
    explicit ZipWriter(const QString &path)
    {
        stream_.file.setFileName(path);
        zlib_filefunc64_def io{};
        io.zopen64_file = OpenZip;
        io.zread_file = ReadZip;
        io.zwrite_file = WriteZip;
        io.ztell64_file = TellZip;
        io.zseek64_file = SeekZip;
        io.zclose_file = CloseZip;
        io.zerror_file = ZipError;
        // Opens through OpenZip in create mode, which truncates any existing file at path.
        zip_ = zipOpen2_64(&stream_, APPEND_STATUS_CREATE, nullptr, &io);
        if (zip_ == nullptr) {
            if (stream_.file.isOpen()) {   // made, then minizip gave up (no destructor runs)
                stream_.file.close();
                // Only a regular file is removed, so a device at that path is left in place.
                if (QFileInfo(path).isFile())
                    QFile::remove(path);
            }
            Fail(TextKeys::kCannotCreateFile);
        }
    }
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // A zip that was not finished is closed and removed (a device in its place is left).
    ~ZipWriter()
    {
        // A zip_ that is still set means Finish never ran. The zip is closed to free it, and the
        // file is then removed.
        if (zip_ != nullptr)
            zipClose(zip_, nullptr);
        if (!finished_ && QFileInfo(stream_.file.fileName()).isFile())
            QFile::remove(stream_.file.fileName());
    }

    void Add(const QString &name, const QByteArray &bytes, const QDateTime &modified)
    {
        // Zip entry times are local and carry no zone. The month is 0-based here, and the full
        // year is passed.
        const QDateTime local = modified.toLocalTime();
        zip_fileinfo info{};
        info.tmz_date.tm_sec = static_cast<uInt>(local.time().second());
        info.tmz_date.tm_min = static_cast<uInt>(local.time().minute());
        info.tmz_date.tm_hour = static_cast<uInt>(local.time().hour());
        info.tmz_date.tm_mday = static_cast<uInt>(local.date().day());
        info.tmz_date.tm_mon = static_cast<uInt>(local.date().month() - 1);
        info.tmz_date.tm_year = static_cast<uInt>(local.date().year());
        const QByteArray utf8Name = name.toUtf8();
        // Raw deflate (negative window bits) with default compression, no extra fields, no comment
        // and no password.
        int result = zipOpenNewFileInZip4_64(zip_, utf8Name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                             Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                             Z_DEFAULT_STRATEGY, nullptr, 0, 0, kUtf8Names, 0);
        // zipWriteInFileInZip takes an unsigned count; the sources are far smaller than that.
        for (qsizetype done = 0; result == ZIP_OK && done < bytes.size();) {
            // Each write is at most INT_MAX bytes. Empty bytes skip the loop, so the result is an
            // empty entry that is still opened and closed.
            const qsizetype part = std::min<qsizetype>(bytes.size() - done, std::numeric_limits<int>::max());
            result = zipWriteInFileInZip(zip_, bytes.constData() + done, static_cast<unsigned>(part));
            done += part;
        }
        if (result == ZIP_OK)
            result = zipCloseFileInZip(zip_);
        if (result != ZIP_OK)
            Fail(TextKeys::kCannotWriteFile);
    }

    void Finish()
    {
        const int result = zipClose(zip_, nullptr);
        // Cleared before the check so that the destructor does not close the zip a second time.
        zip_ = nullptr;   // freed by zipClose whatever the result
        if (result != ZIP_OK)
            Fail(TextKeys::kCannotWriteFile);
        // Set only after a successful close, so a failed Finish still lets the destructor remove
        // the file.
        finished_ = true;
    }

private:
    [[noreturn]] void Fail(const TextKey &text)
    {
        // "zip error" stands in when minizip failed without any callback recording a reason.
        const QString reason = stream_.reason.isEmpty() ? QStringLiteral("zip error") : stream_.reason;
        throw platform::Exception(
            TranslateWithArguments(text, {QFileInfo(stream_.file.fileName()).absoluteFilePath(), reason}));
    }

    ZipStream stream_;
    zipFile zip_ = nullptr;
    bool finished_ = false;
};

QString OperatingSystemLines()
{
    return QStringLiteral("Operating system: %1\nKernel: %2 %3\nCPU architecture: %4 (program built for %5)\n")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
             QSysInfo::currentCpuArchitecture(), QSysInfo::buildCpuArchitecture());
}

} // namespace

SupportFile::SupportFile(QString version) : version_(std::move(version)) {}

// Second resolution only, so two files made within the same second get the same name.
QString SupportFile::DefaultFileName(const QDateTime &localNow)
{
    return QStringLiteral("KELO_HB_METER-support-%1.zip").arg(localNow.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

void SupportFile::Write(const QString &zipPath, const QDateTime &now) const
{
    QList<Source> sources;
    QStringList leftOut;

    // The newest recordings first; one that would pass the size limit is left out and an
    // older, smaller one may still fit.
    const QString recordings = LineRecordingsFolder();
    QFileInfoList candidates;
    if (!recordings.isEmpty())
        candidates = QDir(recordings).entryInfoList(QDir::Files | QDir::Hidden, QDir::Time);
    qint64 recordingBytes = 0;
    int taken = 0;
    for (const QFileInfo &candidate : candidates) {
        // With limits of 5 files and 20 MB and recordings of 15, 8 and 3 MB, the 15 MB file is
        // taken; the 8 MB file would reach 23 MB and is left out; the 3 MB file brings the total
        // to 18 MB and is taken.
        if (taken < MaxRecordings && recordingBytes + candidate.size() <= MaxRecordingBytes) {
            sources.append({candidate.filePath(), QStringLiteral("LineRecordings/") + candidate.fileName()});
            recordingBytes += candidate.size();
            ++taken;
        } else {
            leftOut.append(QStringLiteral("  LineRecordings/%1 (%2 bytes): over the limit of %3 files, %4 bytes")
                               .arg(candidate.fileName()).arg(candidate.size()).arg(MaxRecordings)
                               .arg(MaxRecordingBytes));
        }
    }
    // An empty folder path would turn these into bare relative names, so each source is added only
    // when its folder is known.
    if (!AppDataPath.isEmpty())
        sources.append({LogFilePath(), QStringLiteral("HB.dbg")});
    if (!DataPath.isEmpty())
        sources.append({SettingsFilePath(), QStringLiteral("HBAPP.INI")});

    // Created only after the sources are chosen. The constructor creates or truncates the zip and
    // throws when it cannot.
    ZipWriter zip(zipPath);
    for (const Source &source : sources) {
        const QFileInfo info(source.path);
        // A missing source is skipped without any note in about.txt.
        if (!info.exists())
            continue;
        // Read whole before the entry opens, so a source that fails leaves no half entry.
        QFile file(source.path);
        QByteArray bytes;
        bool read = file.open(QIODevice::ReadOnly);
        if (read) {
            bytes = file.readAll();
            read = file.error() == QFileDevice::NoError;
        }
        if (!read) {
            leftOut.append(QStringLiteral("  %1: cannot be read: %2").arg(QDir::toNativeSeparators(source.path),
                                                                         file.errorString()));
            continue;
        }
        // Add throws on failure. The exception then leaves Write, and ZipWriter's destructor
        // removes the partial zip.
        zip.Add(source.nameInZip, bytes, info.lastModified());
    }

    QString about = QStringLiteral("KELO_HB_METER support file\n"
                                   "Program version: %1\n"
                                   "Made: %2\n")
                        .arg(version_, now.toLocalTime().toString(Qt::ISODate));
    about += OperatingSystemLines();
    // The second number is the count of all files found in the recordings folder.
    about += QStringLiteral("Line recordings included: %1 of %2\n").arg(taken).arg(candidates.size());
    if (!leftOut.isEmpty())
        about += QStringLiteral("Left out:\n") + leftOut.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // Added last because the left-out list is complete only after every source has been read. Its
    // entry time is now.
    zip.Add(QStringLiteral("about.txt"), about.toUtf8(), now);
    // Writes the zip's central directory. The file is kept only when this succeeds.
    zip.Finish();
}
