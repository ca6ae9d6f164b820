// Tones on Windows through the system's Beep service, which plays the tone on the sound output
// (on older PCs the speaker) and returns when it has ended. Some implementations return at
// once (Wine's only rings the terminal's bell), so the call is made to last the tone's length
// here, as on Linux. A Beep that takes longer than the tone cannot be cut short: the bound of
// the duration and a grace holds as far as the service keeps to the length it was given.

#include "platform/Tone.h"

#include "platform/SystemError.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace platform {

namespace {

// The frequencies Beep plays; it refuses others, or on some versions plays something else.
constexpr std::uint32_t lowestFrequency = 37;
constexpr std::uint32_t highestFrequency = 32767;

} // namespace

bool SoundTone(std::uint32_t frequencyHz, std::int32_t durationMs, QString *failure)
{
    if (durationMs <= 0)
        return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(durationMs);
    QString problem;
    if (frequencyHz < lowestFrequency || frequencyHz > highestFrequency)
        problem = QStringLiteral("The system's tone cannot be %1 Hz (only %2 to %3 Hz)")
                      .arg(frequencyHz)
                      .arg(lowestFrequency)
                      .arg(highestFrequency);
    else if (!::Beep(frequencyHz, static_cast<DWORD>(durationMs)))
        problem = QStringLiteral("The system's tone failed: ") + SystemErrorReason(LastSystemError());
    std::this_thread::sleep_until(end);
    if (!problem.isEmpty() && failure)
        *failure = problem;
    return problem.isEmpty();
}

} // namespace platform
