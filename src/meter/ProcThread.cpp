#include "meter/ProcThread.h"

#include "meter/MeterMessages.h"
#include "platform/Exception.h"


TProcThread::TProcThread(Links links, platform::TickSource ticks)
    : FLinks(std::move(links)), FTicks(std::move(ticks))
{
    FThread = std::thread([this] { Execute(); });
}

TProcThread::~TProcThread()
{
    Terminate();
    if (FThread.joinable())
        FThread.join();
}

void TProcThread::Terminate()
{
    FTerminated.store(true);
    Wake();
}

bool TProcThread::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(FStateMutex);
    return FStateChanged.wait_for(lock, timeout, [this] { return FFinished; });
}

TProcThread::Failure TProcThread::Failed() const
{
    std::lock_guard lock(FStateMutex);
    return FFailure;
}

void TProcThread::Wake()
{
    {
        std::lock_guard lock(FStateMutex);
        FWakeRequested = true;
    }
    FStateChanged.notify_all();
}

bool TProcThread::Drain(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(FStateMutex);
    const std::uint64_t begun = FPassesBegun.load();
    FWakeRequested = true;
    FStateChanged.notify_all();
    return FStateChanged.wait_for(lock, timeout, [&] { return FLastIdlePass > begun || FFinished; });
}

void TProcThread::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // A window that is gone (or was never set) simply misses the message.
    platform::PostMessage(FLinks.window.load(), message, wParam, lParam);
}

void TProcThread::IdleWait()
{
    std::unique_lock lock(FStateMutex);
    FStateChanged.wait_for(lock, kIdleWait, [this] { return FWakeRequested || FTerminated.load(); });
    FWakeRequested = false;
}

void TProcThread::Execute()
{
    Failure failure;
    QString s;   // the raw text being worked on, until it is parsed
    try {
        TBufQuery &raw = FLinks.raw;
        TMeterRecordQuery &parsed = FLinks.parsed;
        while (!FTerminated.load()) {
            const std::uint64_t pass = FPassesBegun.fetch_add(1) + 1;
            // A paused worker leaves the queue alone (the reader has emptied it or parsed it
            // itself); a text once taken is always parsed.
            s.clear();
            const bool taken = !FPaused.load() && raw.Pop(s);
            if (taken) {
                if (!g_Start_Flag) {
                    g_Start_Flag = true;
                    fStart = FTicks();
                    Post(WM_TRANSFER_STATE, 0, 0);
                }
                fEnd = FTicks();
                const std::int32_t recordCount = FLinks.parse(s);
                s.clear();
                Post(WM_QUEUE_STATUS, static_cast<std::uintptr_t>(raw.Count()), parsed.Count());
                Post(WM_RECORDS_READY, static_cast<std::uintptr_t>(parsed.Count()), recordCount);
                continue;
            }
            s.clear();
            if (g_Start_Flag) {
                const std::uint32_t now = FTicks();
                if (platform::TicksBetween(fEnd, now) > kTransferEndGap) {
                    Post(WM_TRANSFER_STATE, 1, static_cast<std::intptr_t>(platform::TicksBetween(fStart, now)));
                    g_Start_Flag = false;
                }
            }
            {
                std::lock_guard lock(FStateMutex);
                FLastIdlePass = pass;
            }
            FStateChanged.notify_all();
            IdleWait();
        }
    } catch (...) {
        // Running out of memory, in practice. The loop cannot go on; the owner hears why and
        // what was lost with it, and makes a new worker.
        failure.reason = platform::ErrorMessage(std::current_exception());
        if (failure.reason.isEmpty())
            failure.reason = QStringLiteral("Unknown error");
        failure.lostText = s;
    }
    {
        std::lock_guard lock(FStateMutex);
        FFinished = true;
        FFailure = failure;
    }
    FStateChanged.notify_all();
    if (!failure.reason.isEmpty())
        Post(WM_WORKER_ENDED, 0, 0);
}
