#include "platform/Thread.h"

#include <windows.h>

#include <algorithm>

namespace platform {

void RaiseCurrentThreadPriority(int steps)
{
    // Within the process's priority class, between THREAD_PRIORITY_LOWEST and
    // THREAD_PRIORITY_HIGHEST (two steps either side of normal); time-critical is never asked for.
    const HANDLE self = ::GetCurrentThread();
    const int current = ::GetThreadPriority(self);
    if (current == THREAD_PRIORITY_ERROR_RETURN || steps == 0)
        return;
    ::SetThreadPriority(self, std::clamp(current + steps, static_cast<int>(THREAD_PRIORITY_LOWEST),
                                         static_cast<int>(THREAD_PRIORITY_HIGHEST)));
}

} // namespace platform
