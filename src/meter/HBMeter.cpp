#include "meter/HBMeter.h"

#include "meter/ProcThread.h"
#include "meter/RecordFormat.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"

#include <utility>

CHBMeter::CHBMeter(QObject *owner, platform::TickSource ticks)
    : QObject(owner),
      FComm(std::make_unique<TComm>()),
      FBuffer(std::make_unique<TBufQuery>()),
      FTicks(std::move(ticks)),
      MeterData(std::make_unique<TMeterRecordQuery>())
{
    FComm->SetInputLen(128);
    FComm->SetOnReceiveData([this](TComm *sender, const char *buffer, std::uint16_t bufferLength) {
        CommReceiveData(sender, buffer, bufferLength);
    });
    StartWorker();
}

CHBMeter::~CHBMeter()
{
    // The worker ends after its current step; it never waits for this thread, so no event
    // needs handling meanwhile (a handler run here would find the window half destroyed).
    FReadThread.reset();
    if (FComm->PortOpen())
        FComm->StopComm();
    FComm.reset();
}

void CHBMeter::StartWorker()
{
    FReadThread.reset();
    FReadThread = std::make_unique<TProcThread>(
        TProcThread::Links{*FBuffer, *MeterData,
                           [this](const QString &s) {
                               ParseRecord(s);
                               return RecordCount();
                           },
                           FWinHandle},
        FTicks);
}

bool CHBMeter::WorkerEnded() const
{
    return FReadThread->WaitFor(std::chrono::milliseconds(0));
}

TProcThread::Failure CHBMeter::WorkerFailure() const
{
    return FReadThread->Failed();
}

void CHBMeter::Setcomm(int comm, int baudrate, TParity parity, TByteSize bits, TStopBits stopbit)
{
    FComm->SetCommPort(comm);
    FComm->SetBaudRate(static_cast<std::uint32_t>(baudrate));
    FComm->SetParity(parity);
    FComm->SetByteSize(bits);
    FComm->SetStopBits(stopbit);
}

void CHBMeter::SetPortsFolder(const QString &folder)
{
    FComm->SetPortsFolder(folder);
}

void CHBMeter::SetStart(bool value)
{
    if (value) {
        // A worker that failed is replaced; its reason stays readable until now.
        if (WorkerEnded())
            StartWorker();
        FReadThread->SetPaused(true);
        Reset();
        FComm->StartComm();   // an ECommsError leaves the worker paused
        FReadThread->SetPaused(false);
    } else {
        FComm->StopComm();
        // The receive thread's last bytes are still on their way as messages; a record they
        // complete is as good as any other.
        FComm->DeliverPendingMessages();
        FReadThread->Drain(kStopDrainWait);
        // What the worker did not take (it ended, or is stuck longer than the wait) is parsed
        // here, so that nothing received is thrown away.
        ParseLeftovers();
        FReadThread->SetPaused(true);
        DropIncompleteRecord();
    }
}

void CHBMeter::ParseLeftovers()
{
    QString s;
    while (FBuffer->Pop(s)) {
        try {
            ParseRecord(s);
        } catch (const std::exception &error) {
            if (auto handler = FOnRecordLost)
                handler(platform::ErrorMessage(error), s);
        }
    }
}

void CHBMeter::DropIncompleteRecord()
{
    // Line ends alone are no record.
    if (FOneRecordBuffer.isEmpty() || FOneRecordBuffer == u"\r" || FOneRecordBuffer == u"\n") {
        FOneRecordBuffer.clear();
        return;
    }
    const QString text = std::exchange(FOneRecordBuffer, QString());
    if (auto handler = FOnIncompleteRecord)
        handler(text);
}

void CHBMeter::Reset()
{
    FBuffer->Empty();
    MeterData->Empty();
    FOneRecordBuffer.clear();
}

bool CHBMeter::Paused() const
{
    return FReadThread->Paused();
}

void CHBMeter::CommReceiveData(TComm *, const char *buffer, std::uint16_t bufferLength)
{
    if (buffer == nullptr || bufferLength == 0)
        return;
    const QString text = platform::FromAnsi(QByteArrayView(buffer, bufferLength));
    if (FrameReceivedText(FOneRecordBuffer, text, *FBuffer) > 0 && FReadThread)
        FReadThread->Wake();
}

void CHBMeter::ParseRecord(const QString &s)
{
    if (ParseRecordText(s, *MeterData))
        FRecordCount.fetch_add(1);
}
