/*
 * Checks what the engine's state is before the first prepare, after a prepare at a new rate and
 * after a reset. The tests drive the engine through notes, the pedal and rendering, then read its
 * members directly as well as its output, because leftover state could stay inaudible. Prepare
 * sets the rate, sizes the delay line and starts the smoothed knobs at their targets; reset clears
 * the sound but keeps rate and line length.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quillwave
{
using namespace quillwave::testing;

namespace
{
    bool allVoicesFree(const SynthEngine& engine)
    {
        return std::none_of(engine.voices.begin(), engine.voices.end(), [](ConstVoice v) { return v.isActive(); });
    }

    bool allZero(const std::vector<float>& samples)
    {
        return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
    }

    float peak(const std::vector<float>& samples)
    {
        float result = 0.0f;
        for (const float s : samples)
            result = std::max(result, std::abs(s));
        return result;
    }
} // namespace

TEST(EngineLifecycle, RendersSilenceAndMovesNothingBeforeTheFirstPrepare)
{
    SynthEngine engine;
    engine.target.tone = 0.9f;
    noteOn(engine, 60);
    noteOn(engine, 64, 127, 5);
    // Copied after the notes, so the comparison below isolates what rendering alone changes.
    const SynthEngine before = engine;

    const auto out = render(engine, 256);

    EXPECT_TRUE(allZero(out.left));
    EXPECT_TRUE(allZero(out.right));
    EXPECT_EQ(engine.smoothed.tone, before.smoothed.tone);
    EXPECT_EQ(engine.lfoPhaseNow(), 0.0);
    EXPECT_EQ(engine.writePos, 0);
    EXPECT_EQ(engine.voices[0].phase(), before.voices[0].phase());
    EXPECT_EQ(engine.voices[0].envelope(), 0.0f);
    EXPECT_TRUE(engine.voices[0].isActive()); // the note waits for the first prepare
}

TEST(EngineLifecycle, SizesTheDelayLineForFortyMillisecondsPlusFour)
{
    // For example, 22050 Hz gives 882 frames for 40 ms, plus 4 makes 886.
    const struct
    {
        double rate;
        std::size_t length;
    } cases[] = { { 48000.0, 1924 }, { 44100.0, 1768 }, { 8000.0, 324 }, { 22050.0, 886 }, { 96000.0, 3844 }, { 384000.0, 15364 } };

    for (const auto& c : cases)
    {
        SynthEngine engine;
        engine.prepare(c.rate);
        EXPECT_EQ(engine.delayLine.size(), c.length) << c.rate;
        EXPECT_EQ(engine.sampleRate, c.rate);
    }
}

TEST(EngineLifecycle, APrepareAtANewRateLeavesNothingOfTheOldOne)
{
    // A pedal, a held note and a note that was released under the pedal give prepare several kinds
    // of state to clear.
    auto engine = preparedEngine(44100.0);
    controller(engine, 64, 127);
    noteOn(engine, 60);
    noteOn(engine, 67);
    noteOff(engine, 67);
    // 4410 frames are more than the old line's 1768, so the whole line has been written once
    // before the change.
    render(engine, 4410);

    engine.prepare(48000.0);

    EXPECT_EQ(engine.delayLine.size(), 1924u);
    EXPECT_TRUE(allZero(engine.delayLine));
    EXPECT_TRUE(allVoicesFree(engine));
    EXPECT_FALSE(engine.sustainDown[0]);
    EXPECT_EQ(engine.noteCounter, 0u);
    EXPECT_EQ(engine.writePos, 0);
    EXPECT_EQ(engine.lfoPhaseNow(), 0.0);
}

TEST(EngineLifecycle, SmoothingStartsAtTheTargetsAfterPrepareAndGlidesWithSixteenMilliseconds)
{
    EngineParams params;
    params.tone = 0.9f;
    params.level = 0.1f;
    auto engine = preparedEngine(48000.0, params);

    EXPECT_EQ(engine.smoothed.tone, 0.9f);
    EXPECT_EQ(engine.smoothed.level, 0.1f);

    engine.target.level = 1.1f; // a step of 1.0
    // 768 frames take the level from 0.1 to about 0.732.
    render(engine, framesFor(0.016, 48000.0));

    // One time constant covers 1 - 1/e of the step.
    EXPECT_NEAR(engine.smoothed.level - 0.1f, 1.0f - std::exp(-1.0f), 1e-3f);
    // A knob already at its target must not drift by even one bit.
    EXPECT_EQ(engine.smoothed.tone, 0.9f);
}

TEST(EngineLifecycle, ResetSilencesHeldAndSustainedNotesAndTheEcho)
{
    auto engine = preparedEngine();
    // Note 60 stays held by its key; note 64 is released while the pedal is down, so only the
    // pedal keeps it.
    noteOn(engine, 60);
    controller(engine, 64, 127);
    noteOn(engine, 64);
    noteOff(engine, 64);
    render(engine, 4800);
    // Without this, the checks for zeros below would also pass on an engine that had never
    // sounded.
    ASSERT_GT(peak(render(engine, 480).left), 0.01f);

    engine.reset();

    const auto after = render(engine, 4800); // longer than both chorus taps
    EXPECT_TRUE(allZero(after.left));
    EXPECT_TRUE(allZero(after.right));
    EXPECT_TRUE(allVoicesFree(engine));
    EXPECT_FALSE(engine.sustainDown[0]);
    EXPECT_EQ(engine.delayLine.size(), 1924u);
    EXPECT_EQ(engine.sampleRate, 48000.0);

    noteOn(engine, 60);
    const auto frame = engine.renderFrame();
    EXPECT_NE(frame.left, 0.0f); // plays at once, without a new prepare
}

} // namespace quillwave
