/*
 * Begin clears out old recordings, makes a new file and writes the header, then builds the
 * recorder, whose constructor starts a writer thread running Run. Data, LineError and HangUp all
 * go through Queue, which stamps the record and appends it under mutex_. Run takes the whole queue
 * at once and writes it outside the lock, so the receive thread waits only for the mutex. Fail
 * stops the recording once and reports it. The destructor sets closing_ and joins the writer, and
 * Run drains what is still queued before it closes the file.
 */
#include "comm/LineRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <new>
#include <system_error>

namespace {

void Report(const std::function<void(const QString &)> &report, const QString &text)
{
    if (report)
        report(text);
}

// Deletes the oldest recordings so that, with the one about to be made, at most keepCount
// remain, and those kept take at most keepBytes.
void DeleteOldest(const QString &folder, int keepCount, qint64 keepBytes)
{
    const QDir dir(folder);
    qint64 total = 0;
    int kept = 0;
    bool full = false;
    for (const QString &name : TLineRecorder::RecordingsNewestFirst(folder)) {
        const qint64 size = QFileInfo(dir.filePath(name)).size();
        // full never turns back to false, so once one file is dropped every older one goes too.
        // The kept + 1 test leaves room for the new recording: with keepCount 20, the 20th newest
        // file (kept 19) is deleted, leaving 19 plus the new one; with keepCount 1, every old file
        // goes.
        full = full || kept + 1 >= keepCount || total + size > keepBytes;
        if (full) {
            QFile::remove(dir.filePath(name));
            continue;
        }
        ++kept;
        total += size;
    }
}

} // namespace

QStringList TLineRecorder::RecordingsNewestFirst(const QString &folder)
{
    QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("line-*.rec")}, QDir::Files);
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime ma = a.lastModified(), mb = b.lastModified();
        // Files with the same modification time are ordered by name, descending, so the order does
        // not depend on the order the directory lists them in.
        return ma != mb ? ma > mb : a.fileName() > b.fileName();
    });
    QStringList names;
    for (const QFileInfo &file : files)
        names.append(file.fileName());
    return names;
}

std::shared_ptr<TLineRecorder> TLineRecorder::Begin(const TLineRecordingOptions &options,
                                                    const linerecording::Header &header)
{
    if (options.folder.isEmpty())
        return nullptr;
    const QString notMade = QStringLiteral("Line recording not made: ");
    if (!QDir().mkpath(options.folder)) {
        Report(options.report, notMade + QStringLiteral("cannot make the folder ") + options.folder);
        return nullptr;
    }
    // Only the user may look into the folder (it may predate this program, or have been made
    // by hand with other modes).
    QFile::setPermissions(options.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Any keepCount below 1 is taken as 1, so DeleteOldest always leaves room for the new file.
    DeleteOldest(options.folder, std::max(1, options.keepCount), options.keepBytes);

    const QString stem = QDir(options.folder).filePath(
        QStringLiteral("line-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    auto file = std::make_unique<QFile>();
    // NewOnly makes the open fail when the name is taken, and the loop then tries stem-2.rec,
    // stem-3.rec and so on up to -99. If the open fails and no file of that name exists, the cause
    // is not a clash, so the loop stops trying at once.
    for (int copy = 1; copy < 100; ++copy) {
        file->setFileName(stem + (copy == 1 ? QString() : QStringLiteral("-%1").arg(copy)) + QStringLiteral(".rec"));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            !file->exists())
            break;
    }
    // After 99 taken names, or any other failure to open, the report names the last file that was
    // tried.
    if (!file->isOpen()) {
        Report(options.report, notMade + QStringLiteral("cannot create ") + file->fileName() + QStringLiteral(": ") +
                                   file->errorString());
        return nullptr;
    }
    const QString made = file->fileName();
    const QByteArray head = linerecording::EncodeHeader(header);
    // The file is Unbuffered, so a short count here means the disk refused the bytes. The file is
    // then removed rather than left without a whole header.
    if (file->write(head) != head.size()) {
        Report(options.report, notMade + QStringLiteral("cannot write ") + file->fileName() + QStringLiteral(": ") +
                                   file->errorString());
        file->remove();
        return nullptr;
    }
    // Starting the writer thread throws std::system_error. By then the QFile belongs to the
    // half-built recorder and is destroyed with it, so the file is removed by the name saved in
    // made.
    try {
        return std::shared_ptr<TLineRecorder>(new TLineRecorder(options, std::move(file), head.size()));
    } catch (const std::system_error &e) {
        // No thread for the writer: the file goes again, and the download goes on without it.
        Report(options.report, notMade + QString::fromLocal8Bit(e.what()));
        QFile::remove(made);
        return nullptr;
    }
}

// written_ starts at the header's size, so the keepBytes limit that Run enforces covers the header
// too.
TLineRecorder::TLineRecorder(const TLineRecordingOptions &options, std::unique_ptr<QFile> file, qint64 headerBytes)
    : path_(file->fileName()), keepBytes_(options.keepBytes), report_(options.report), file_(std::move(file)),
      written_(headerBytes)
{
    writer_ = std::thread([this] { Run(); });
}

TLineRecorder::~TLineRecorder()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // closing_ is set under the mutex so that Run's wait predicate cannot miss it. Queue
        // rejects records from here on, and Run writes what is already queued before it returns,
        // so join returns only after the file is closed.
        closing_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void TLineRecorder::Data(const QByteArray &chunk)
{
    Queue(linerecording::kData, chunk);
}

void TLineRecorder::LineError(std::uint32_t flags)
{
    // The flags are stored little-endian in 4 bytes: 0x12 becomes 12 00 00 00.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((flags >> (8 * i)) & 0xFF);
    Queue(linerecording::kLineError, bytes);
}

void TLineRecorder::HangUp()
{
    Queue(linerecording::kHangUp, QByteArray());
}

void TLineRecorder::Queue(char kind, QByteArray bytes)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened_);
    // Times saturate at 0xFFFFFFFF ms instead of wrapping, so the record times never decrease.
    const auto time = static_cast<std::uint32_t>(std::min<std::int64_t>(ms.count(), 0xFFFFFFFF));
    QString failure;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_ || closing_)
            return;
        // Over the limit, the whole recording stops rather than dropping this chunk, so the file
        // never has an unmarked gap.
        if (queuedBytes_ + bytes.size() > kMaxQueuedBytes) {
            failure = QStringLiteral("the disk does not keep up with the line");
        } else {
            try {
                queue_.push_back({time, kind, std::move(bytes)});
                queuedBytes_ += queue_.back().bytes.size() + linerecording::kRecordHead;
            } catch (const std::bad_alloc &) {
                failure = QStringLiteral("out of memory");
            }
        }
    }
    // Fail takes the mutex itself, so it is called only after the lock above has been released.
    if (!failure.isEmpty())
        Fail(failure);
    else
        wake_.notify_one();
}

void TLineRecorder::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        // The loop leaves only when closing_ is set and the queue is empty, which means every
        // queued record has been written.
        if (queue_.empty())
            break; // closing, and everything written
        std::deque<linerecording::Record> batch;
        // Swapping takes the whole backlog in one step and clears queuedBytes_, so Queue can go on
        // filling a fresh queue while the batch goes to disk.
        batch.swap(queue_);
        queuedBytes_ = 0;
        const bool failed = failed_;
        lock.unlock();
        // After a failure, batches are still taken off the queue but thrown away.
        if (!failed) {
            QByteArray out;
            for (const linerecording::Record &record : batch)
                linerecording::AppendRecord(out, record);
            // The limit is checked before the write, so a batch is written whole or not at all,
            // and the file never grows past keepBytes_.
            if (written_ + out.size() > keepBytes_) {
                Fail(QStringLiteral("the recording reached its limit of %1 MB").arg(keepBytes_ / (1024 * 1024)));
            } else if (file_->write(out) != out.size()) {
                // A record written in part (a full disk) is cut off again: the file keeps its
                // whole records.
                const QString reason = file_->errorString();
                // Cutting the file back to written_ drops a record that was written only in part,
                // so the file keeps whole records.
                file_->resize(written_);
                Fail(reason);
            } else {
                written_ += out.size();
            }
        }
        lock.lock();
    }
    lock.unlock();
    file_->close();
}

void TLineRecorder::Fail(const QString &reason)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first failure is reported. Clearing the queue frees its memory, and failed_
        // makes Queue drop every later record.
        if (failed_)
            return;
        failed_ = true;
        queue_.clear();
        queuedBytes_ = 0;
    }
    // The report runs without the mutex held, so a slow report function does not hold up the
    // receive thread's Queue.
    Report(report_, QStringLiteral("Line recording stopped: ") + path_ + QStringLiteral(": ") + reason);
}
