/*
 * Checks the sound against its design figures: release times, cutoff range, oscillator step limit,
 * the fade of stolen notes, stereo width, spectrum and loudness. Most tests prepare an engine with
 * chosen knobs, play notes and measure either the rendered samples or the state of a voice. The
 * knobs are set before prepare so that no glide disturbs the measurement. The cutoff and the
 * tabulated sines are checked directly, without an engine.
 */
#include "Coefficients.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quillwave
{
using namespace quillwave::testing;

namespace
{
    constexpr double pi = 3.141592653589793;

    // Magnitude of one frequency in a signal, Hann-windowed (Goertzel).
    double magnitudeAt(const std::vector<float>& signal, double frequency, double sampleRate)
    {
        const double w = 2.0 * pi * frequency / sampleRate;
        const double c = 2.0 * std::cos(w);
        const auto n = signal.size();
        double s1 = 0.0, s2 = 0.0;

        for (std::size_t i = 0; i < n; ++i)
        {
            // The window fades both ends to zero, so a strong partial leaks little into the
            // frequencies measured beside it. It divides by n - 1, so a signal needs at least two
            // samples.
            const double window = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(n - 1));
            const double s0 = double(signal[i]) * window + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }

        // The magnitude follows from the last two states alone. It is not scaled by the length, so
        // only results from signals of equal length can be compared.
        return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2);
    }

    double secondsUntilFreed(float release)
    {
        EngineParams params;
        params.attack = 0.0f;
        params.release = release;
        auto engine = preparedEngine(48000.0, params);

        noteOn(engine, 60);
        render(engine, framesFor(0.3, 48000.0)); // the envelope has risen to 1
        noteOff(engine, 60);

        int frames = 0;
        // The limit of 10 s ends the loop if the voice is never freed; the result then fails the
        // caller's comparison.
        while (engine.voices[0].isActive() && frames < 48000 * 10)
        {
            engine.renderFrame();
            ++frames;
        }

        return frames / 48000.0;
    }
} // namespace

TEST(Sound, AReleasedNoteIsFreedWhenItsEnvelopeFallsBelowOneTenThousandth)
{
    // The release falls by 1000 in T, so to 1/10000 in 4/3 T.
    EXPECT_NEAR(secondsUntilFreed(0.0f), 0.13 * 4.0 / 3.0, 0.001);
    // About 5.73 s, against 0.173 s for the shortest release; both are well inside the 10 s limit
    // of the helper.
    EXPECT_NEAR(secondsUntilFreed(1.0f), 4.3 * 4.0 / 3.0, 0.01);
}

TEST(Sound, TheCutoffSpansSixOctavesAndStaysBelowTheNyquist)
{
    // The cutoff is 180 Hz times 2 to the power of six times the knob: 0.5 gives 180 * 8 = 1440.
    EXPECT_FLOAT_EQ(coefficients::filterCutoff(0.0f, 48000.0), 180.0f);
    EXPECT_FLOAT_EQ(coefficients::filterCutoff(0.5f, 48000.0), 1440.0f);
    EXPECT_FLOAT_EQ(coefficients::filterCutoff(1.0f, 48000.0), 11520.0f);
    // Here the limit of 0.36 times the rate takes over: 0.36 * 22050 = 7938. At 4000 Hz the limit
    // and the knob's own 1440 Hz coincide.
    EXPECT_FLOAT_EQ(coefficients::filterCutoff(1.0f, 22050.0), 7938.0f);
    EXPECT_FLOAT_EQ(coefficients::filterCutoff(0.5f, 8000.0), 1440.0f);
    EXPECT_FLOAT_EQ(coefficients::filterCutoff(0.5f, 4000.0), 1440.0f);
    EXPECT_FLOAT_EQ(coefficients::filterCutoff(0.5f, 2000.0), 720.0f);
}

TEST(Sound, NoOscillatorStepsMoreThanPointFourSixCycles)
{
    EngineParams params;
    params.detune = 1.0f;
    auto engine = preparedEngine(22050.0, params);
    noteOn(engine, 127);
    // The note has to ask for more than the limit, or the steps below would not test it.
    ASSERT_GT(engine.voices[0].increment(), 0.46);

    for (int i = 0; i < 1000; ++i)
    {
        const double before = engine.voices[0].phase();
        engine.renderFrame();
        // The phase wraps at 2, so adding 2 before the remainder gives the step across a wrap as
        // well: from 1.8 to 0.26 is 0.46.
        const double step = std::fmod(engine.voices[0].phase() - before + 2.0, 2.0);
        ASSERT_NEAR(step, 0.46, 1e-12) << i;
    }
}

TEST(Sound, AStolenSlotFadesItsOldSoundWithATwoMillisecondTimeConstant)
{
    FlushDenormals flush;
    auto engine = preparedEngine();
    // Eight notes fill the slots, so the ninth must steal, and it takes slot 0, which holds the
    // first note.
    for (int note = 60; note < 68; ++note)
        noteOn(engine, note, 127);
    render(engine, 4800);

    noteOn(engine, 90);
    const float residual = engine.voices[0].stealResidual();
    ASSERT_NE(residual, 0.0f);

    render(engine, 96); // 2 ms
    EXPECT_NEAR(engine.voices[0].stealResidual() / residual, std::exp(-1.0), 1e-4);
    EXPECT_LT(engine.voices[0].envelope(), 0.1f); // the new note attacks from 0

    // 200 ms are a hundred time constants, a factor of about 4e-44. Without flushing, the residual
    // could linger as a denormal instead of reaching zero.
    render(engine, 9600); // below the smallest normal float, flushed to zero
    EXPECT_EQ(engine.voices[0].stealResidual(), 0.0f);
}

TEST(Sound, ChorusDepthZeroGivesIdenticalChannelsAndOtherwiseWidens)
{
    for (const float depth : { 0.0f, 0.48f })
    {
        EngineParams params;
        params.chorusDepth = depth;
        auto engine = preparedEngine(48000.0, params);
        noteOn(engine, 57);
        noteOn(engine, 64);
        const auto out = render(engine, 9600);

        // One comparison covers both cases: the channels must be equal at depth 0 and must differ
        // at 0.48.
        EXPECT_EQ(out.left == out.right, depth == 0.0f) << depth;
    }
}

TEST(Sound, LevelZeroIsSilentWhileTheEngineRunsOn)
{
    EngineParams params;
    params.level = 0.0f;
    auto engine = preparedEngine(48000.0, params);
    noteOn(engine, 60);
    const auto out = render(engine, 4800);

    EXPECT_TRUE(std::all_of(out.left.begin(), out.left.end(), [](float s) { return s == 0.0f; }));
    EXPECT_TRUE(std::all_of(out.right.begin(), out.right.end(), [](float s) { return s == 0.0f; }));
    EXPECT_GT(engine.voices[0].envelope(), 0.5f);
    EXPECT_GT(engine.lfoPhaseNow(), 0.0);
    EXPECT_EQ(engine.writePos, 4800 % 1924);
    // The line holds sound although the output is zero, so the level acts after the chorus line
    // and not before it.
    EXPECT_TRUE(std::any_of(engine.delayLine.begin(), engine.delayLine.end(), [](float s) { return s != 0.0f; }));
}

TEST(Sound, NoteSixtyNineSoundsAtItsSubOctaveFundamentalAndHarmonicsOnly)
{
    constexpr double rate = 48000.0;
    EngineParams params;
    params.detune = 0.0f; // no slot spread, no vibrato
    params.chorusDepth = 0.0f;
    params.tone = 1.0f;
    params.attack = 0.0f;
    auto engine = preparedEngine(rate, params);

    noteOn(engine, 69);
    // The first 100 ms are thrown away, to keep the attack out of the spectrum.
    render(engine, 4800);
    const auto out = render(engine, 48000).left;

    const double sub = magnitudeAt(out, 220.0, rate);
    const double fundamental = magnitudeAt(out, 440.0, rate);
    const double harmonic = magnitudeAt(out, 880.0, rate);
    const double weakestWanted = std::min({ sub, fundamental, harmonic });

    // 660 Hz is the third harmonic of the 220 Hz sub-octave, so the limit also bounds any
    // harmonics the sub-octave adds of its own.
    for (const double between : { 110.0, 330.0, 550.0, 660.0, 770.0, 990.0 })
        EXPECT_LT(magnitudeAt(out, between, rate), weakestWanted / 100.0) << between << " Hz";
}

TEST(Sound, EndsInExactSilenceOnceTheNotesAndTheChorusHaveDiedAway)
{
    FlushDenormals flush;
    EngineParams params;
    params.release = 0.0f;
    auto engine = preparedEngine(48000.0, params);

    // Twelve notes are more than the eight slots, so fading remains of stolen notes have to die
    // away as well.
    for (int note = 48; note < 60; ++note)
        noteOn(engine, note, 30 + note);
    render(engine, 4800);
    for (int note = 48; note < 60; ++note)
        noteOff(engine, note);

    // The shortest release takes 0.173 s and the chorus line holds 0.04 s more, together 0.213 s.
    render(engine, framesFor(0.25, 48000.0));
    const auto tail = render(engine, 48000);

    EXPECT_TRUE(std::all_of(tail.left.begin(), tail.left.end(), [](float s) { return s == 0.0f; }));
    EXPECT_TRUE(std::all_of(tail.right.begin(), tail.right.end(), [](float s) { return s == 0.0f; }));
}

TEST(Sound, HarderNotesAreLouder)
{
    const auto peakFor = [](int velocity)
    {
        EngineParams params;
        params.chorusDepth = 0.0f;
        auto engine = preparedEngine(48000.0, params);
        // Each velocity gets a fresh engine, so nothing of the first note can reach the second
        // peak.
        noteOn(engine, 60, velocity);
        const auto out = render(engine, 9600).left;
        float peak = 0.0f;
        for (const float s : out)
            peak = std::max(peak, std::abs(s));
        return peak;
    };

    // The gain is 0.35 + 0.65 * velocity / 127, so velocity 1 gives about 0.355 and the ratio is
    // about 2.82.
    EXPECT_NEAR(peakFor(127) / peakFor(1), 1.0 / (0.35 + 0.65 / 127.0), 0.01);
}

// To within a few ulps: the run-time libraries differ in the last bit.
TEST(Sound, TheDesignsTabulatedSinesAreThoseOfItsAngles)
{
    for (int i = 0; i < design::numVoices; ++i)
    {
        // The tables must be computed again whenever the lead angle changes; slot i leads by i
        // times that angle.
        EXPECT_DOUBLE_EQ(design::pulseWidthLeadSine[i], std::sin(i * design::pulseWidthSlotLead)) << i;
        EXPECT_DOUBLE_EQ(design::pulseWidthLeadCosine[i], std::cos(i * design::pulseWidthSlotLead)) << i;
    }
    EXPECT_DOUBLE_EQ(design::rightTapLeadSine, std::sin(design::rightTapLead));
    EXPECT_DOUBLE_EQ(design::rightTapLeadCosine, std::cos(design::rightTapLead));
}

} // namespace quillwave
