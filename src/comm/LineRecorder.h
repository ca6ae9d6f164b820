#pragma once
// TLineRecorder: keeps one line recording (comm/LineRecording.h) while a port is open. The
// receive thread hands it every chunk it passes on, every line error and the hang-up; a thread
// of the recorder's own writes them to the file, so the receive path never waits for a disk.
//
// Files: <folder>/line-<yyyyMMdd-HHmmss>.rec named by the Start's local time (a "-2", "-3" ...
// after the time when one of that name exists), private to the user (folder 0700, file 0600
// where the system has such modes; the per-user application-data folder elsewhere). Before a
// new one is made, the oldest recordings beyond the limits are deleted.
//
// A recording never stops a download: when the folder or the file cannot be made, the disk is
// full, the file reaches the size limit or the disk falls far behind, the recording of that
// transfer ends (the file keeps its whole records) and the failure is reported once, on the
// writer's thread, through the report function.

#include "comm/LineRecording.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QFile;

struct TLineRecordingOptions
{
    QString folder;          // empty: no recording
    int keepCount = 20;      // recordings kept, the new one included (at least 1)
    // The recordings kept from before a Start together, and the new one alone.
    qint64 keepBytes = 50LL * 1024 * 1024;
    // Called once with a sentence for the log when the recording cannot go on; from the
    // writer's thread, or from Begin's caller when the file cannot be made.
    std::function<void(const QString &)> report;
};

class TLineRecorder
{
public:
    // Makes the folder and a new recording with the header, after deleting the oldest ones
    // beyond the limits, and starts the writer. nullptr (after a report) when that fails.
    // Times count from this call. Any thread.
    static std::shared_ptr<TLineRecorder> Begin(const TLineRecordingOptions &options,
                                                const linerecording::Header &header);
    // Writes what is still queued and closes the file.
    ~TLineRecorder();
    TLineRecorder(const TLineRecorder &) = delete;
    TLineRecorder &operator=(const TLineRecorder &) = delete;

    // The receive thread: queue a record stamped with the time since Begin. Never waits for
    // the disk; after a failure they are dropped.
    void Data(const QByteArray &chunk);
    void LineError(std::uint32_t flags);
    void HangUp();

    QString FilePath() const { return path_; }

    // The file names of the recordings in folder, newest first (by modification time, then
    // name). Any thread.
    static QStringList RecordingsNewestFirst(const QString &folder);

    // While this many bytes wait for the disk, the recording gives up rather than grow.
    static constexpr qint64 kMaxQueuedBytes = 4LL * 1024 * 1024;

private:
    TLineRecorder(const TLineRecordingOptions &options, std::unique_ptr<QFile> file, qint64 headerBytes);
    void Queue(char kind, QByteArray bytes);
    void Run();
    void Fail(const QString &reason);

    const QString path_;
    const qint64 keepBytes_;
    const std::function<void(const QString &)> report_;
    const std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();

    std::mutex mutex_; // guards the members below it
    std::condition_variable wake_;
    std::deque<linerecording::Record> queue_;
    qint64 queuedBytes_ = 0;
    bool closing_ = false;
    bool failed_ = false;

    std::unique_ptr<QFile> file_; // the writer's thread only, after Begin
    qint64 written_ = 0;
    std::thread writer_;
};
