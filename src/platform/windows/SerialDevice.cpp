// The serial device on Windows: a comm handle on \\.\COMn opened for overlapped I/O.
//
// The read path. Bytes are taken with ClearCommError (how many the driver holds, cbInQue) and
// an overlapped ReadFile of exactly that many (up to the caller's size), under COMMTIMEOUTS
// that make a read return at once with what is there (ReadIntervalTimeout MAXDWORD, the two
// totals 0). Waiting for bytes polls cbInQue every kPollMs while waiting on the wake-up event,
// so a wake-up ends the wait at once and a byte is seen within kPollMs.
// Why not WaitCommEvent(EV_RXCHAR): a real USB bridge driver answers it, Wine's
// pseudo-terminal does not, and the path a clinic's PC takes must be the tested one. Why not a
// pending one-byte look-ahead ReadFile: it works on both too, but leaves a read outstanding
// across waits that Purge, Restore and closing must cancel and reap from another thread,
// and a byte held outside the driver that PurgeComm cannot see. The price of polling is up to
// kPollMs of latency and about 1000/kPollMs cheap calls a second while waiting; at the meter's
// speed (about a byte a millisecond at 9600 baud) the driver's queue holds seconds of data,
// so nothing is lost in between.
//
// Writes: one overlapped WriteFile at a time, on a copy of the caller's bytes; Write accepts
// bytes while none is pending (the copy is the queue a tty has in the kernel) and answers
// EAGAIN while one is; Wait for writing waits for it to finish. Write timeouts are off.
//
// What a real driver answers differently: GetCommModemStatus, EscapeCommFunction (SetRts) and
// WaitCommEvent work there and fail on Wine's pseudo-terminal; ClearCommError reports line
// errors (CE_FRAME, ...) only where there is a line. A failed status call sets errno ENOTTY
// ("no such feature") unless the error says the device has gone. An unplugged bridge fails
// ReadFile, WriteFile and ClearCommError with ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND,
// ERROR_DEVICE_REMOVED, ERROR_GEN_FAILURE or ERROR_OPERATION_ABORTED (depending on the driver):
// all of these are EIO, "the device has gone", except an abort this object caused itself with
// PurgeComm.

#include "platform/SerialDevice.h"

#include "platform/SystemError.h"
#include "platform/windows/CommErrno.h"
#include "platform/windows/NativePath.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace platform {

// On Windows the ports folder is not used: the system names its ports itself (the SERIALCOMM
// map lists them), so "COMn" is always the device \\.\COMn. Leading zeros are dropped
// (COM05 is \\.\COM5, a name the system knows). A path that starts with a backslash, a
// slash or a drive ("C:") is taken as it is; any other name is a device in \\.\.
QString ResolveCommDevice(const QString &commName, const QString &portsFolder)
{
    Q_UNUSED(portsFolder);
    if (const std::optional<int> number = CommPortNumber(commName))
        return QStringLiteral("\\\\.\\COM%1").arg(*number);
    const bool isPath = commName.startsWith(QLatin1Char('\\')) || commName.startsWith(QLatin1Char('/')) ||
                        (commName.size() >= 2 && commName.at(1) == QLatin1Char(':'));
    return isPath ? commName : QStringLiteral("\\\\.\\") + commName;
}

// On Windows the number is a Win32 error code (see Open).
QString CommErrorReason(int error)
{
    return SystemErrorReason(error);
}

QString CommOpenErrorText(int error, const QString &device)
{
    QString text = CommErrorReason(error) + QStringLiteral(": ") + device;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
        text += QStringLiteral(". There is no such serial port; check that the meter's cable is plugged in.");
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        text += QStringLiteral(". The port is in use by another program; close that program and try again.");
        break;
    case ERROR_GEN_FAILURE:
        text += QStringLiteral(". The port's driver does not answer; unplug the meter's cable and plug it in again.");
        break;
    default:
        break;
    }
    return text;
}

namespace {

using windows::Handle;

// How often a wait for bytes asks the driver how many it holds (see the top of the file).
constexpr DWORD kPollMs = 10;
// A read of bytes the driver already holds completes at once; this only bounds a driver that
// does not keep to that.
constexpr DWORD kHeldBytesReadMs = 1000;
// The most one WriteFile takes; the rest waits for the next Write.
constexpr std::size_t kMaxWriteChunk = 4096;

// Milliseconds left until deadline, for a Win32 wait; INFINITE when there is none.
DWORD MsUntil(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    if (!deadline)
        return INFINITE;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0)
        return 0;
    return left >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(left);
}

class CommDevice final : public SerialDevice
{
public:
    // Throws std::system_error when the I/O events cannot be made.
    explicit CommDevice(HANDLE handle)
        : handle_(handle), readEvent_(NewEvent()), writeEvent_(NewEvent())
    {
    }

    ~CommDevice() override
    {
        // A write still in flight owns writeBuffer_ and writeOverlapped_ until it completes:
        // cancel it and wait for the completion before they go.
        if (writePending_) {
            ::CancelIoEx(handle_.get(), &writeOverlapped_);
            DWORD done = 0;
            ::GetOverlappedResult(handle_.get(), &writeOverlapped_, &done, TRUE);
            writePending_ = false;
        }
        Restore();
    }

    std::intptr_t NativeHandle() const override { return reinterpret_cast<std::intptr_t>(handle_.get()); }

    bool IsCommHandle() const override
    {
        // NUL and the console are character devices too; only a port has a DCB.
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        return ::GetFileType(handle_.get()) == FILE_TYPE_CHAR && ::GetCommState(handle_.get(), &dcb);
    }

    void Claim() override
    {
        // The port is exclusive already: Open shares it with nobody.
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        savedDcb_.reset();
        if (::GetCommState(handle_.get(), &dcb))
            savedDcb_ = dcb;
        COMMTIMEOUTS timeouts{};
        savedTimeouts_.reset();
        if (::GetCommTimeouts(handle_.get(), &timeouts))
            savedTimeouts_ = timeouts;
        ownTimeoutsSet_ = false;
        EnsureOwnTimeouts();
    }

    void Restore() override
    {
        if (savedDcb_)
            ::SetCommState(handle_.get(), &*savedDcb_);
        savedDcb_.reset();
        if (savedTimeouts_)
            ::SetCommTimeouts(handle_.get(), &*savedTimeouts_);
        savedTimeouts_.reset();
        ownTimeoutsSet_ = false;
    }

    void ApplyLineSettings(const TCommLineSettings &settings) override
    {
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        // Starting from the driver's own keeps the fields the settings do not name as it has them.
        ::GetCommState(handle_.get(), &dcb);
        dcb.DCBlength = sizeof(dcb);
        dcb.fBinary = TRUE; // the only mode Windows supports
        dcb.BaudRate = settings.BaudRate;
        dcb.ByteSize = settings.ByteSize == TByteSize::_5   ? 5
                       : settings.ByteSize == TByteSize::_6 ? 6
                       : settings.ByteSize == TByteSize::_7 ? 7
                                                            : 8;
        switch (settings.Parity) {
        case TParity::None: dcb.Parity = NOPARITY; break;
        case TParity::Odd: dcb.Parity = ODDPARITY; break;
        case TParity::Even: dcb.Parity = EVENPARITY; break;
        case TParity::Mark: dcb.Parity = MARKPARITY; break;
        case TParity::Space: dcb.Parity = SPACEPARITY; break;
        }
        dcb.StopBits = settings.StopBits == TStopBits::_1     ? ONESTOPBIT
                       : settings.StopBits == TStopBits::_1_5 ? ONE5STOPBITS
                                                              : TWOSTOPBITS;
        dcb.fParity = settings.ParityCheck;
        dcb.fOutxCtsFlow = settings.Outx_CtsFlow;
        dcb.fOutxDsrFlow = settings.Outx_DsrFlow;
        switch (settings.DtrControl) {
        case TDtrControl::DtrEnable: dcb.fDtrControl = DTR_CONTROL_ENABLE; break;
        case TDtrControl::DtrDisable: dcb.fDtrControl = DTR_CONTROL_DISABLE; break;
        case TDtrControl::DtrHandshake: dcb.fDtrControl = DTR_CONTROL_HANDSHAKE; break;
        }
        dcb.fDsrSensitivity = settings.DsrSensitivity;
        dcb.fTXContinueOnXoff = settings.TxContinueOnXoff;
        dcb.fOutX = settings.Outx_XonXoffFlow;
        dcb.fInX = settings.Inx_XonXoffFlow;
        dcb.fErrorChar = settings.ReplaceWhenParityError;
        dcb.fNull = settings.IgnoreNullChar;
        switch (settings.RtsControl) {
        case TRtsControl::RtsEnable: dcb.fRtsControl = RTS_CONTROL_ENABLE; break;
        case TRtsControl::RtsDisable: dcb.fRtsControl = RTS_CONTROL_DISABLE; break;
        case TRtsControl::RtsHandshake: dcb.fRtsControl = RTS_CONTROL_HANDSHAKE; break;
        case TRtsControl::RtsToggle: dcb.fRtsControl = RTS_CONTROL_TOGGLE; break;
        }
        // Errors are counted (ReadLineCounters), not a reason to stop every transfer.
        dcb.fAbortOnError = FALSE;
        dcb.XonLim = settings.XonLimit;
        dcb.XoffLim = settings.XoffLimit;
        dcb.XonChar = settings.XonChar;
        dcb.XoffChar = settings.XoffChar;
        dcb.ErrorChar = settings.ReplacedChar;
        ::SetCommState(handle_.get(), &dcb);
        EnsureOwnTimeouts();
    }

    void Purge(bool input, bool output) override
    {
        DWORD flags = 0;
        if (input)
            flags |= PURGE_RXABORT | PURGE_RXCLEAR;
        if (output) {
            flags |= PURGE_TXABORT | PURGE_TXCLEAR;
            // A write this aborts ends with ERROR_OPERATION_ABORTED, which is not a lost device.
            purgedWrite_ = writePending_;
        }
        if (flags != 0)
            ::PurgeComm(handle_.get(), flags);
    }

    std::ptrdiff_t Read(char *buffer, std::size_t size) override
    {
        if (size == 0)
            return 0;
        EnsureOwnTimeouts();
        COMSTAT status{};
        if (!ClearErrors(&status))
            return -1;
        if (status.cbInQue == 0)
            return Fail(EAGAIN);
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, status.cbInQue));
        OVERLAPPED overlapped{};
        overlapped.hEvent = readEvent_.get();
        DWORD got = 0;
        if (!::ReadFile(handle_.get(), buffer, wanted, &got, &overlapped)) {
            if (::GetLastError() != ERROR_IO_PENDING)
                return Fail(windows::ErrnoForTransfer(::GetLastError()));
            if (::WaitForSingleObject(readEvent_.get(), kHeldBytesReadMs) != WAIT_OBJECT_0)
                ::CancelIoEx(handle_.get(), &overlapped);
            if (!::GetOverlappedResult(handle_.get(), &overlapped, &got, TRUE) &&
                ::GetLastError() != ERROR_OPERATION_ABORTED)
                return Fail(windows::ErrnoForTransfer(::GetLastError()));
        }
        // Zero would read as end of file; the bytes were counted, so a read that took none
        // (cancelled above) is "nothing now".
        return got > 0 ? static_cast<std::ptrdiff_t>(got) : Fail(EAGAIN);
    }

    std::ptrdiff_t Write(const char *buffer, std::size_t size) override
    {
        if (size == 0)
            return 0;
        EnsureOwnTimeouts();
        if (writePending_) {
            if (!FinishWrite(false))
                return -1;
            if (writePending_)
                return Fail(EAGAIN);
        }
        const std::size_t count = std::min(size, kMaxWriteChunk);
        writeBuffer_.assign(buffer, buffer + count);
        writeOverlapped_ = OVERLAPPED{};
        writeOverlapped_.hEvent = writeEvent_.get();
        DWORD written = 0;
        if (!::WriteFile(handle_.get(), writeBuffer_.data(), static_cast<DWORD>(count), &written, &writeOverlapped_)) {
            if (::GetLastError() != ERROR_IO_PENDING)
                return Fail(windows::ErrnoForTransfer(::GetLastError()));
            // The bytes are ours now (the copy); they leave while the caller goes on.
            writePending_ = true;
            purgedWrite_ = false;
            return static_cast<std::ptrdiff_t>(count);
        }
        // Done at once; without write timeouts that is all of it, but only what went counts.
        return written > 0 ? static_cast<std::ptrdiff_t>(written) : Fail(EAGAIN);
    }

    SerialWaitResult Wait(const ManualResetEvent &wake, bool forWrite, std::int64_t timeoutMs) override
    {
        std::optional<std::chrono::steady_clock::time_point> deadline;
        if (timeoutMs >= 0)
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        return forWrite ? WaitForWrite(wake, deadline) : WaitForRead(wake, deadline);
    }

    void SetRts(bool on) override { ::EscapeCommFunction(handle_.get(), on ? SETRTS : CLRRTS); }

    void Drain() override
    {
        if (writePending_)
            FinishWrite(true);
        ::FlushFileBuffers(handle_.get());
    }

    bool ReadLineCounters(LineCounters &counters) override
    {
        if (!ClearErrors(nullptr))
            return false;
        std::lock_guard lock(countersMutex_);
        counters = counters_;
        return true;
    }

    bool ReadModemLines(ModemLines &lines) override
    {
        DWORD bits = 0;
        if (!::GetCommModemStatus(handle_.get(), &bits)) {
            errno = windows::ErrnoForStatus(::GetLastError());
            return false;
        }
        lines.cts = (bits & MS_CTS_ON) != 0;
        lines.dsr = (bits & MS_DSR_ON) != 0;
        lines.ring = (bits & MS_RING_ON) != 0;
        lines.carrier = (bits & MS_RLSD_ON) != 0;
        return true;
    }

private:
    static HANDLE NewEvent()
    {
        const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (event == nullptr)
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "CreateEvent");
        return event;
    }

    static std::ptrdiff_t Fail(int error)
    {
        errno = error;
        return -1;
    }

    // Reads do not wait and writes have no deadline (see the top of the file). Set before the
    // first transfer and again after Restore put the port's own back.
    void EnsureOwnTimeouts()
    {
        if (ownTimeoutsSet_)
            return;
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        ownTimeoutsSet_ = ::SetCommTimeouts(handle_.get(), &timeouts) != FALSE;
    }

    // ClearCommError, whose error flags every caller adds to the line counters: it clears
    // them, so a flag seen by Read or Wait must not be lost to ReadLineCounters. False with
    // errno set when the driver refuses.
    bool ClearErrors(COMSTAT *status)
    {
        DWORD errors = 0;
        COMSTAT ignored{};
        if (!::ClearCommError(handle_.get(), &errors, status ? status : &ignored)) {
            errno = windows::ErrnoForStatus(::GetLastError());
            return false;
        }
        if (errors != 0) {
            std::lock_guard lock(countersMutex_);
            counters_.frame += (errors & CE_FRAME) ? 1 : 0;
            counters_.overrun += (errors & CE_OVERRUN) ? 1 : 0;
            counters_.parity += (errors & CE_RXPARITY) ? 1 : 0;
            counters_.brk += (errors & CE_BREAK) ? 1 : 0;
            counters_.bufOverrun += (errors & CE_RXOVER) ? 1 : 0;
        }
        return true;
    }

    // Collects the pending write, waiting for it when wait is set. False with errno set when
    // it failed (an abort by our own Purge is no failure).
    bool FinishWrite(bool wait)
    {
        DWORD written = 0;
        if (::GetOverlappedResult(handle_.get(), &writeOverlapped_, &written, wait ? TRUE : FALSE)) {
            writePending_ = false;
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_INCOMPLETE)
            return true;
        writePending_ = false;
        if (error == ERROR_OPERATION_ABORTED && purgedWrite_)
            return true;
        errno = windows::ErrnoForTransfer(error);
        return false;
    }

    SerialWaitResult WaitForRead(const ManualResetEvent &wake,
                                 std::optional<std::chrono::steady_clock::time_point> deadline)
    {
        SerialWaitResult result;
        for (;;) {
            COMSTAT status{};
            if (!ClearErrors(&status)) {
                // As poll() answers for a descriptor closed under it: ready, and closed.
                result.closed = errno == EBADF;
                result.ready = result.closed ? 1 : -1;
                return result;
            }
            if (status.cbInQue > 0) {
                result.ready = 1;
                break;
            }
            const DWORD left = MsUntil(deadline);
            const DWORD r = ::WaitForSingleObject(wake.handle(), std::min(left, kPollMs));
            if (r == WAIT_OBJECT_0) {
                result.ready = 1;
                break;
            }
            if (r != WAIT_TIMEOUT) {
                errno = windows::ErrnoForStatus(::GetLastError());
                result.ready = -1;
                return result;
            }
            if (left <= kPollMs) {
                // The deadline has passed: one last look, so bytes that came meanwhile count.
                if (!ClearErrors(&status)) {
                    result.ready = -1;
                    return result;
                }
                result.ready = status.cbInQue > 0 ? 1 : 0;
                break;
            }
        }
        result.woken = wake.isSet();
        return result;
    }

    SerialWaitResult WaitForWrite(const ManualResetEvent &wake,
                                  std::optional<std::chrono::steady_clock::time_point> deadline)
    {
        SerialWaitResult result;
        result.woken = wake.isSet();
        if (!writePending_ || result.woken) {
            result.ready = 1;
            return result;
        }
        const HANDLE waitList[2] = {wake.handle(), writeEvent_.get()};
        const DWORD r = ::WaitForMultipleObjects(2, waitList, FALSE, MsUntil(deadline));
        if (r == WAIT_TIMEOUT) {
            result.ready = 0;
        } else if (r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1) {
            result.ready = 1;
            result.woken = wake.isSet();
        } else {
            errno = windows::ErrnoForStatus(::GetLastError());
            result.ready = -1;
        }
        return result;
    }

    Handle handle_;
    // Signalled by the driver when an overlapped read (receive thread) or write (transmit
    // thread) completes.
    Handle readEvent_;
    Handle writeEvent_;

    // The component's thread (Claim, Restore, ApplyLineSettings), before or after the port
    // threads run; the transfers may set the timeouts when no Claim came first.
    std::optional<DCB> savedDcb_;
    std::optional<COMMTIMEOUTS> savedTimeouts_;
    bool ownTimeoutsSet_ = false;

    // The transmit thread's (Write, Wait for writing, Drain, Purge of the output as it ends).
    OVERLAPPED writeOverlapped_{};
    std::vector<char> writeBuffer_;
    bool writePending_ = false;
    bool purgedWrite_ = false;

    // Any thread: every ClearCommError adds its flags here.
    std::mutex countersMutex_;
    LineCounters counters_;
};

} // namespace

// On Windows the error left in errno (and GetLastError) is the Win32 code, the number that
// CommOpenErrorText and CommErrorReason read on this system.
std::unique_ptr<SerialDevice> SerialDevice::Open(const QString &path)
{
    const std::wstring name = windows::NativePath(path);
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = static_cast<int>(::GetLastError());
        return nullptr;
    }
    try {
        return std::make_unique<CommDevice>(handle);
    } catch (const std::bad_alloc &) {
        // Not constructed: the handle has no owner yet. (Once the device's first member is
        // built, that member owns and closes it, also when making the events fails.)
        ::CloseHandle(handle);
        throw;
    }
}

} // namespace platform
