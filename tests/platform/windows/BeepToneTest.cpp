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
        bool played;
    } cases[] = {{800, true}, {37, true}, {32767, true}, {36, false}, {32768, false}, {0, false}};
    for (const Case &c : cases) {
        QString failure = QStringLiteral("untouched");
        const auto start = Clock::now();
        EXPECT_EQ(SoundTone(c.frequencyHz, 60, &failure), c.played) << c.frequencyHz << " Hz";
        // Played or not, the caller waits as long as the tone would last.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(59)) << c.frequencyHz << " Hz";
        if (c.played)
            EXPECT_EQ(failure, QStringLiteral("untouched")) << c.frequencyHz << " Hz";
        else
            EXPECT_TRUE(failure.contains(QString::number(c.frequencyHz) + QStringLiteral(" Hz")))
                << failure.toStdString();
    }
    // The caller's failure text is optional.
    EXPECT_FALSE(SoundTone(20, 10));
}

TEST(BeepTone, NoDurationIsNoToneAndReturnsAtOnce)
{
    for (const std::int32_t durationMs : {0, -1, -150}) {
        const auto start = Clock::now();
        EXPECT_TRUE(SoundTone(20, durationMs)) << durationMs;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50)) << durationMs;
    }
}
