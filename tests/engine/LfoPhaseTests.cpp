// The LFO's phase: a jump over many frames (as a sleeping engine takes) lands where stepping
// frame by frame does.
#include "LfoPhase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace quillwave
{

// The comparison is exact on purpose: each step rounds, so a jump computed as start plus frames
// times step could end in a different last bit.
TEST(LfoPhase, AJumpLandsExactlyWhereFrameByFrameSteppingDoes)
{
    std::mt19937_64 random(11);
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0, 1234567.0 })
    {
        // At 8 kHz a step is 0.00005375 of a cycle, so the longest jumps wrap about 16 times.
        const double step = 0.43 / rate;
        for (int trial = 0; trial < 40; ++trial)
        {
            double phase = trial == 0 ? 0.0 : double(random() % 1000000) / 1000000.0;
            const std::int64_t frames = std::int64_t(random() % 300000);
            const double start = phase;

            for (std::int64_t i = 0; i < frames; ++i)
                phase = nextLfoPhase(phase, step);

            EXPECT_EQ(advanceLfoPhase(start, step, frames), phase) << "rate " << rate << " from " << start << " for " << frames;
        }
    }
}

TEST(LfoPhase, OneStepIsTheFractionOfTheSum)
{
    // The last phase is the largest double below 1, so both steps carry it over the wrap.
    for (const double phase : { 0.0, 0.25, 0.999999, 0.9999999999999999 })
        for (const double step : { 0.43 / 8000.0, 0.43 / 48000.0 })
        {
            const double sum = step + phase;
            EXPECT_EQ(nextLfoPhase(phase, step), sum - std::floor(sum));
        }
}

} // namespace quillwave
