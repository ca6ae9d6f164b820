#include "platform/ManualResetEvent.h"

#include <windows.h>

#include <system_error>

namespace platform {

ManualResetEvent::ManualResetEvent(bool initiallySet)
    : handle_(::CreateEventW(nullptr, TRUE, initiallySet ? TRUE : FALSE, nullptr))
{
    if (handle_ == nullptr)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "CreateEvent");
}

ManualResetEvent::~ManualResetEvent()
{
    ::CloseHandle(handle_);
}

void ManualResetEvent::set()
{
    ::SetEvent(handle_);
}

void ManualResetEvent::reset()
{
    ::ResetEvent(handle_);
}

bool ManualResetEvent::isSet() const
{
    return wait(std::chrono::milliseconds(0));
}

bool ManualResetEvent::wait(std::chrono::milliseconds timeout) const
{
    // INFINITE is 0xFFFFFFFF; a longer finite wait than 49 days is cut just below it.
    const DWORD ms = timeout.count() < 0 ? INFINITE
                     : timeout.count() >= static_cast<long long>(INFINITE) ? INFINITE - 1
                                                                              : static_cast<DWORD>(timeout.count());
    return ::WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0;
}

int WaitForAny(const ManualResetEvent &first, const ManualResetEvent &second)
{
    // With both signalled the wait names the lower index: first wins, as the header says.
    const HANDLE waitList[2] = {first.handle(), second.handle()};
    const DWORD r = ::WaitForMultipleObjects(2, waitList, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0)
        return 0;
    if (r == WAIT_OBJECT_0 + 1)
        return 1;
    return -1;
}

} // namespace platform
