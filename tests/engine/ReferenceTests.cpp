// The shipped renderer against the reference model, on every instruction set this processor
// runs: bit-identical on every sample (the hard bound is 1e-6), and exact to the last bit in
// silence, sleep and wake-up.
#include "Coefficients.h"
#include "EngineTestSupport.h"
#include "LfoPhase.h"
#include "ReferenceRenderer.h"
#include "SameBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>

namespace quillwave
{
using namespace quillwave::testing;

namespace
{
#if defined(QUILLWAVE_SANITIZED)
    // Several performances place their events at fractions of this length, so the events move with
    // it: the chord's release starts at 0.6 s here and at 6 s in the longer run.
    constexpr double caseSeconds = 1.0; // the sanitizers make rendering some 20 times slower
#else
    constexpr double caseSeconds = 10.0;
#endif

    struct TimedEvent
    {
        // Counted from the start of the performance, not of the block.
        std::int64_t frame;
        std::uint8_t bytes[3];
    };

    // A host's view of a performance: the block size, the parameters it snapshots at the start of
    // each block, and MIDI at exact frames.
    struct Performance
    {
        const char* name;
        double rate;
        int blockSize;
        std::function<std::vector<TimedEvent>(double rate)> events;
        // A performance that names no function keeps the default knobs throughout.
        std::function<EngineParams(double seconds)> parametersAt = [](double) { return EngineParams {}; };
    };

    // Renders a performance either with the reference (frame by frame) or with the shipped
    // renderer (in runs between events, as processBlock does).
    Rendered perform(const Performance& performance, std::int64_t totalFrames, bool reference, kernels::InstructionSet set,
                     SynthEngine* finalState = nullptr)
    {
        // Held for the whole performance, whichever renderer runs: flushing changes the last bits
        // of very small values, so the two could not be compared bit for bit under different
        // modes.
        FlushDenormals flush;
        SynthEngine engine;
        engine.useInstructionSet(set);
        // Set before prepare, which starts the smoothed knobs at the targets. Otherwise each
        // performance would open with a glide from the defaults.
        engine.target = performance.parametersAt(0.0);
        engine.prepare(performance.rate);

        const auto events = performance.events(performance.rate);
        // Carried from block to block, so each event is handled once.
        auto next = events.begin();

        Rendered out;
        out.left.resize(std::size_t(totalFrames));
        out.right.resize(std::size_t(totalFrames));

        for (std::int64_t start = 0; start < totalFrames; start += performance.blockSize)
        {
            // The last block is cut short where the total is no multiple of the block size.
            const auto blockEnd = std::min(totalFrames, start + performance.blockSize);
            engine.target = performance.parametersAt(double(start) / performance.rate);
            std::int64_t frame = start;

            // Advances the shared frame position up to, but not including, end. An end at or
            // before the current frame renders nothing, as happens when several events fall on the
            // same frame.
            const auto renderTo = [&](std::int64_t end)
            {
                if (reference)
                    for (; frame < end; ++frame)
                    {
                        const auto f = reference::renderFrame(engine);
                        out.left[std::size_t(frame)] = f.left;
                        out.right[std::size_t(frame)] = f.right;
                    }
                else if (end > frame)
                {
                    // The whole run goes into one call, so the shipped renderer is tested on runs
                    // of many lengths. The test for a non-empty run also keeps the index inside
                    // the buffers when the position has reached their end.
                    engine.render(&out.left[std::size_t(frame)], &out.right[std::size_t(frame)], int(end - frame));
                    frame = end;
                }
            };

            // An event on blockEnd is left to the next block. With the chord at 48 kHz and
            // 512-frame blocks, the event at frame 0 renders nothing first, the one at frame 480
            // first renders 480 frames, and the remaining 32 follow after the loop.
            for (; next != events.end() && next->frame < blockEnd; ++next)
            {
                renderTo(std::max(next->frame, start));
                engine.handleMidiEvent(next->bytes, 3);
            }

            renderTo(blockEnd);
        }

        // Taken after the last frame, so callers can compare internal state that has not reached
        // the output yet.
        if (finalState != nullptr)
            *finalState = engine;

        return out;
    }

    std::int64_t framesOf(const Performance& performance) { return std::int64_t(caseSeconds * performance.rate); }

    // ---- The performances ---------------------------------------------------------------------------

    TimedEvent at(double seconds, double rate, int status, int data1, int data2)
    {
        // The frame is truncated: the chord's second note, at 0.01 s and 22.05 kHz, falls on frame
        // 220, not 220.5.
        return { std::int64_t(seconds * rate), { std::uint8_t(status), std::uint8_t(data1), std::uint8_t(data2) } };
    }

    // Eight notes enter 10 ms apart with velocities from 40 to 110, and leave 50 ms apart from six
    // tenths of the way through, so the last part of the run covers their release.
    std::vector<TimedEvent> chordThenRelease(double rate)
    {
        std::vector<TimedEvent> events;
        const int notes[] = { 36, 48, 55, 60, 64, 67, 71, 74 };
        events.reserve(2 * std::size(notes));
        for (int i = 0; i < 8; ++i)
            events.push_back(at(0.01 * i, rate, 0x90, notes[i], 40 + 10 * i));
        for (int i = 0; i < 8; ++i)
            events.push_back(at(caseSeconds * 0.6 + 0.05 * i, rate, 0x80, notes[i], 0));
        return events;
    }

    // Random notes, pedal and channel-mode messages on four channels: stealing, fades, pedal.
    std::vector<TimedEvent> busyPlaying(double rate)
    {
        // The seed is fixed because perform asks for the events anew on each run, and the
        // reference and the shipped renderer must be given the same list.
        std::mt19937 random(7);
        std::vector<TimedEvent> events;
        // Controller 64, the sustain pedal, is listed three times so that it gets a quarter of the
        // controller messages.
        const int controllers[] = { 64, 64, 64, 120, 121, 123, 124, 125, 126, 127, 1, 7 };

        // Events lie between 4 and 53.5 ms apart. They stop at four fifths of the run, which
        // leaves time for the sound to ring on without new input.
        for (double t = 0.0; t < caseSeconds * 0.8; t += 0.004 + 0.05 * double(random() % 100) / 100.0)
        {
            const int channel = int(random() % 4);
            // Six in ten events are note-ons, three are note-offs and one is a controller. A
            // note-off picks its note at random and often hits none that sounds, so notes pile up
            // and slots get stolen. Velocities start at 1, since MIDI reads a note-on with
            // velocity 0 as a note-off.
            const int kind = int(random() % 10);
            if (kind < 6)
                events.push_back(at(t, rate, 0x90 | channel, 24 + int(random() % 100), 1 + int(random() % 127)));
            else if (kind < 9)
                events.push_back(at(t, rate, 0x80 | channel, 24 + int(random() % 100), 0));
            else
                events.push_back(at(t, rate, 0xB0 | channel, controllers[random() % 12], int(random() % 128)));
        }

        return events;
    }

    // Covers the highest and lowest notes with the highest and lowest velocities. The pedal goes
    // down before note 127 is released, so that release must wait for the pedal; notes 0 and 120
    // get no note-off at all.
    std::vector<TimedEvent> extremeNotes(double rate)
    {
        return { at(0.0, rate, 0x90, 127, 127), at(0.0, rate, 0x90, 0, 1),   at(0.3, rate, 0x90, 120, 90),
                 at(0.5, rate, 0xB0, 64, 127),  at(0.6, rate, 0x80, 127, 0), at(caseSeconds * 0.5, rate, 0xB0, 64, 0) };
    }

    // A note, silence long enough for the engine to fall asleep, then notes again.
    std::vector<TimedEvent> sleepAndWake(double rate)
    {
        // The note at seven tenths wakes the engine, and the next one, 0.1 s later, joins an
        // engine already awake. Controller 123, all notes off, then ends both.
        return { at(0.0, rate, 0x90, 60, 100), at(0.2, rate, 0x80, 60, 0), at(caseSeconds * 0.7, rate, 0x90, 67, 80),
                 at(caseSeconds * 0.7 + 0.1, rate, 0x90, 72, 80), at(caseSeconds * 0.9, rate, 0xB0, 123, 0) };
    }

    // The value is given once for each knob, by position, so a knob added to EngineParams needs
    // another one here.
    EngineParams allAt(float value) { return { value, value, value, value, value, value }; }

    // Every knob on a slow sine of its own, end to end.
    EngineParams sweeping(double seconds)
    {
        EngineParams p;
        // There must be a period for each entry of EngineParams::fields, because the loop below
        // runs to that size. The periods all differ, so the knobs keep meeting in new
        // combinations.
        const double periods[] = { 1.3, 2.9, 0.7, 3.7, 1.9, 0.9 };
        // Every knob starts at 0.5 and stays within 0 to 1; the first one reaches 1 after a
        // quarter of its period, at 0.325 s.
        for (std::size_t k = 0; k < EngineParams::fields.size(); ++k)
            p.*EngineParams::fields[k] = float(0.5 + 0.5 * std::sin(2.0 * 3.141592653589793 * seconds / periods[k]));
        return p;
    }

    // Knobs that jump between their ends every half second.
    EngineParams jumping(double seconds) { return allAt(int(seconds * 2.0) % 2 == 0 ? 0.0f : 1.0f); }

    // Block sizes run from a single frame to 4096, which at 22.05 kHz is several times the delay
    // line's 886 frames, so one call has to wrap the line repeatedly. Odd sizes such as 3 and 37
    // shift where the blocks fall on the line.
    const Performance performances[] = {
        { "chord at 48 kHz, 512-frame blocks", 48000.0, 512, chordThenRelease },
        { "chord at 8 kHz, 1-frame blocks", 8000.0, 1, chordThenRelease },
        { "chord at 22.05 kHz, 4096-frame blocks", 22050.0, 4096, chordThenRelease },
        { "chord at 384 kHz, 4096-frame blocks", 384000.0, 4096, chordThenRelease },
        { "busy playing at 44.1 kHz, 64-frame blocks", 44100.0, 64, busyPlaying },
        { "busy playing at 96 kHz, 37-frame blocks, sweeping knobs", 96000.0, 37, busyPlaying, sweeping },
        { "busy playing at 192 kHz, 1000-frame blocks, jumping knobs", 192000.0, 1000, busyPlaying, jumping },
        { "chord with every knob at 0", 48000.0, 256, chordThenRelease, [](double) { return allAt(0.0f); } },
        { "chord with every knob at 1", 48000.0, 256, chordThenRelease, [](double) { return allAt(1.0f); } },
        { "extreme notes at 8 kHz, knobs at 1", 8000.0, 100, extremeNotes, [](double) { return allAt(1.0f); } },
        { "sleep and wake-up at 48 kHz, 512-frame blocks", 48000.0, 512, sleepAndWake },
        { "sleep and wake-up at 11.025 kHz, 3-frame blocks, sweeping knobs", 11025.0, 3, sleepAndWake, sweeping },
    };

    // GoogleTest finds this by its name and argument type; without it, a failing case would be
    // shown as raw bytes.
    void PrintTo(const Performance& performance, std::ostream* out) { *out << performance.name; }

    class RendererAgainstReference : public ::testing::TestWithParam<Performance>
    {
    };

    // GoogleTest accepts only letters, digits and underscores in a case name, and the names must
    // differ within the suite. "chord at 8 kHz, 1-frame blocks" becomes
    // chord_at_8_kHz__1_frame_blocks.
    std::string caseName(const ::testing::TestParamInfo<Performance>& info)
    {
        std::string name;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // may hold.
        for (const char* c = info.param.name; *c != 0; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    }

} // namespace

TEST_P(RendererAgainstReference, EveryInstructionSetMatchesTheReference)
{
    const auto& performance = GetParam();
    const auto frames = framesOf(performance);
    SynthEngine referenceState;
    // Rendered once per performance and compared with every instruction set below.
    const auto expected = perform(performance, frames, true, kernels::baselineInstructionSet, &referenceState);

    for (const auto set : supportedSets())
    {
        SCOPED_TRACE(nameOf(set));
        SynthEngine state;
        const auto actual = perform(performance, frames, false, set, &state);

        double worst = 0.0;
        std::int64_t differing = 0, worstFrame = 0;
        for (std::size_t i = 0; i < std::size_t(frames); ++i)
            for (const auto& [a, b] : { std::pair(actual.left[i], expected.left[i]), std::pair(actual.right[i], expected.right[i]) })
            {
                differing += sameBits(a, b) ? 0 : 1;
                // Widened first, so that the subtraction adds no rounding to float.
                const double difference = std::abs(double(a) - double(b));
                if (! (difference <= worst))
                {
                    worst = difference;
                    worstFrame = std::int64_t(i);
                }
            }

        // Two separate limits: if only the count of differing samples fails, the renderers
        // disagree by a rounding; if this one fails too, the sound itself has moved away.
        EXPECT_LE(worst, 1e-6) << "at frame " << worstFrame;
        EXPECT_EQ(differing, 0) << "the shipped renderer is the reference's sound bit for bit";
        RecordProperty(std::string("worst_difference_") + nameOf(set), std::to_string(worst));
        // The total is twice the frames because both channels are counted.
        std::printf("[ %-7s ] %-62s worst difference %.3g, %lld of %lld samples not bit-identical\n", nameOf(set), performance.name, worst,
                    static_cast<long long>(differing), 2 * static_cast<long long>(frames));

        // What no sine touches is exact.
        EXPECT_EQ(state.lfoPhaseNow(), referenceState.lfoPhaseNow());
        // Comparing the state catches a divergence that began too late, or is too well hidden, to
        // show in the samples.
        EXPECT_EQ(state.writePos, referenceState.writePos);
        EXPECT_EQ(state.noteCounter, referenceState.noteCounter);
        for (auto field : EngineParams::fields)
            EXPECT_TRUE(sameBits(state.smoothed.*field, referenceState.smoothed.*field));
        // Slots are compared by index, so the two renderers must also have put, and stolen, each
        // note in the same place.
        for (std::size_t i = 0; i < state.voices.size(); ++i)
        {
            EXPECT_EQ(state.voices[i].note(), referenceState.voices[i].note()) << "slot " << i;
            EXPECT_TRUE(sameBits(state.voices[i].envelope(), referenceState.voices[i].envelope())) << "slot " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Performances, RendererAgainstReference, ::testing::ValuesIn(performances), caseName);

TEST(RendererSleep, SilenceIsExactZerosAndTheWakeUpIsBitIdentical)
{
    // From the first frame after the release until the next note, both renderers give exact
    // zeros; the sleeping engine's LFO, write position and smoothing are the reference's own, so
    // the next note starts from the very same state.
    const Performance performance { "sleep", 48000.0, 480, sleepAndWake, sweeping };
    const auto frames = framesOf(performance);
    const auto expected = perform(performance, frames, true, kernels::baselineInstructionSet);
    // The same product as in sleepAndWake, so it truncates to the very frame of the waking note: 7
    // s, or frame 336000, in the longer run.
    const auto wake = std::int64_t(caseSeconds * 0.7 * performance.rate);

    for (const auto set : supportedSets())
    {
        SCOPED_TRACE(nameOf(set));
        SynthEngine asleep;
        // Rendering stops at the wake frame, and an event on the final frame count is not handled,
        // so the engine is examined just before the note arrives.
        const auto actual = perform(performance, wake, false, set, &asleep);
        EXPECT_TRUE(asleep.isSilent());

        SynthEngine reference;
        // A second reference run is needed because the full one above goes on past the wake-up,
        // and its state is not kept.
        perform(performance, wake, true, set, &reference);
        EXPECT_EQ(asleep.lfoPhaseNow(), reference.lfoPhaseNow());
        EXPECT_EQ(asleep.writePos, reference.writePos);
        for (auto field : EngineParams::fields)
            EXPECT_TRUE(sameBits(asleep.smoothed.*field, reference.smoothed.*field));
        EXPECT_TRUE(asleep.delayLine == reference.delayLine);

        // Silent for the last several seconds before the wake-up, in both.
        const auto silentFrom = std::int64_t(1.0 * performance.rate);
        for (std::int64_t i = silentFrom; i < wake; ++i)
        {
            // An assertion, so that the first wrong sample ends the test instead of each one
            // reporting a failure.
            ASSERT_TRUE(sameBits(actual.left[std::size_t(i)], 0.0f)) << i;
            ASSERT_TRUE(sameBits(expected.left[std::size_t(i)], 0.0f)) << i;
        }
    }
}

TEST(RendererSleep, AnEngineFallsAsleepOnlyOnceTheChorusHasPlayedOut)
{
    FlushDenormals flush;
    auto engine = preparedEngine();
    EXPECT_TRUE(engine.isSilent()); // freshly prepared: nothing sounds

    noteOn(engine, 60);
    EXPECT_FALSE(engine.isSilent());
    render(engine, 4800);
    noteOff(engine, 60);

    while (engine.voices[0].isActive())
        engine.renderFrame();
    EXPECT_FALSE(engine.isSilent()); // the chorus line still holds the note's tail

    // The frame that freed the voice wrote the line's first zero.
    render(engine, int(engine.delayLine.size()) - 2);
    // With a line of 1924 frames, the freeing frame and the 1922 rendered since have written 1923
    // zeros. One sample of the note is left, and the next frame overwrites it.
    EXPECT_FALSE(engine.isSilent());
    render(engine, 1);
    EXPECT_TRUE(engine.isSilent());
}

TEST(RendererSleep, AnEngineIsAtRestOnlyWhileSilentWithEveryKnobSettled)
{
    FlushDenormals flush;
    auto engine = preparedEngine();
    std::vector<float> left(4800), right(4800);
    engine.render(left.data(), right.data(), 480);
    EXPECT_TRUE(engine.isAtRest());

    engine.target.tone = 0.9f; // silent, but the knob glides: its frames are computed
    EXPECT_TRUE(engine.isSilent());
    EXPECT_FALSE(engine.isAtRest());
    // The limit of 100 blocks, 10 s at 48 kHz, makes a knob that does not settle fail the test
    // instead of hanging it.
    for (int i = 0; i < 100 && ! engine.isAtRest(); ++i)
        engine.render(left.data(), right.data(), 4800);
    EXPECT_TRUE(engine.isAtRest());

    // The note alone ends the rest, before any frame is rendered.
    noteOn(engine, 60);
    EXPECT_FALSE(engine.isAtRest());
}

// Guards the resting block (kept without a division) against rendering frame by frame, for
// blocks as long as the chorus line and longer.
TEST(RendererSleep, ARestingBlockOfAnyLengthLeavesTheEngineAsRenderingFrameByFrame)
{
    FlushDenormals flush;
    const auto size = int(preparedEngine().delayLine.size());
    // For a line of 1924 frames, starting from position 7, these end at 8, 6, 7, 8 and 12, after
    // no wrap, one wrap for each of the middle three, and three wraps for the last.
    for (const int frames : { 1, size - 1, size, size + 1, 3 * size + 5 })
    {
        SCOPED_TRACE(frames);
        auto resting = preparedEngine();
        auto frameByFrame = preparedEngine();
        render(resting, 7); // not from the line's start
        render(frameByFrame, 7);
        // rest is meant for an engine already at rest, so this has to hold before the call below.
        ASSERT_TRUE(resting.isAtRest());

        // Filled with ones, so that samples which rest fails to write can be told from silence.
        std::vector<float> left(std::size_t(frames), 1.0f), right(std::size_t(frames), 1.0f);
        resting.rest(left.data(), right.data(), frames);
        render(frameByFrame, frames);
        EXPECT_EQ(resting.writePos, frameByFrame.writePos);
        EXPECT_EQ(resting.lfoPhaseNow(), frameByFrame.lfoPhaseNow());
        EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0f);
        EXPECT_EQ(*std::min_element(right.begin(), right.end()), 0.0f);
    }
}

} // namespace quillwave
