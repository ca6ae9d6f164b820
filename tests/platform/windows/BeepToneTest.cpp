// Tones through the system's Beep service. Whether a tone is heard cannot be checked here; its
// length, the frequency range and the answers can.

#include "platform/Tone.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::SoundTone;
using Clock = std::chrono::steady_clock;

TEST(BeepTone, LastsTheDurationAndPlaysOnlyWhatTheServiceCan)
{
    const struct Case
    {
        std::uint32_t frequencyHz;
        std::int32_t durationMs;
        bool played;
    } cases[] = {{800, 60, true},  {37, 60, true},   {32767, 60, true}, {36, 60, false}, {32768, 60, false},
                 {0, 60, false},   {20, 0, true},    {20, -1, true},    {20, -150, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequencyHz << " Hz for " << c.durationMs << " ms");
        QString failure = QStringLiteral("untouched");
        const auto start = Clock::now();
        EXPECT_EQ(SoundTone(c.frequencyHz, c.durationMs, &failure), c.played);
        // Played or not, the caller waits as long as the tone would last; no duration is no tone.
        if (c.durationMs > 0)
            EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(c.durationMs - 1));
        else
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));
        if (c.played)
            EXPECT_EQ(failure, QStringLiteral("untouched"));
        else
            EXPECT_TRUE(failure.contains(QString::number(c.frequencyHz) + QStringLiteral(" Hz"))) << failure.toStdString();
    }
    // The caller's failure text is optional.
    EXPECT_FALSE(SoundTone(20, 10));
}
