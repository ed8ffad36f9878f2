// An hour of dense random playing, rendered offline through processBlock as a host would.
#include "PluginTestSupport.h"
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace quillwave
{
namespace
{
    // Bounds that follow from the engine's constants:
    // - the oscillator mix is at most 0.28 |pulse| + 0.52 |saw| + 0.2 |sub|, with |pulse| at most
    //   3.28 (the square, two band-limiting corrections of at most 1 each, and its removed mean
    //   of at most 0.28) and |saw| at most 2: 2.16;
    // - the four-pole low-pass is a well-damped section (no overshoot: gain at most 1) followed
    //   by one with damping z = 0.383, whose gain for any input is at most (1 + r) / (1 - r) with
    //   r = exp(-pi z / sqrt(1 - z^2)), about 1.75;
    // - envelope and velocity gain never exceed 1, and a voice is scaled by 0.115.
    constexpr double oscillatorPeak = 0.28 * 3.28 + 0.52 * 2.0 + 0.2;
    const double resonantGain = []
    {
        const double z = 0.765367 / 2.0;
        const double r = std::exp(-3.141592653589793 * z / std::sqrt(1.0 - z * z));
        return (1.0 + r) / (1.0 - r);
    }();
    const double voicePeak = oscillatorPeak * resonantGain * 0.115;

    // Eight slots, each its voice plus the fading residual of the voice it replaced; the chorus
    // only mixes the current and earlier sums, and Level scales by at most 1.
    const double outputPeak = 8.0 * 2.0 * voicePeak;

    using testing::addMessage;
} // namespace

TEST(LongRun, AnHourOfDenseRandomPlayingStaysFiniteBoundedAndEndsInExactSilence)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr std::int64_t hour = std::int64_t(3600 * rate);

    ZuvavidizoPlugin plugin;
    plugin.prepareToPlay(rate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> anyPosition(0, blockSize - 1), anyNote(24, 108), anyVelocity(1, 127), anyChannel(0, 3),
        percent(0, 99);

    // Each parameter follows its own slow sine, between 40 s and 5 min per cycle.
    const double periods[] = { 41.0, 67.0, 113.0, 173.0, 239.0, 301.0 };

    double outputMax = 0.0, voiceMax = 0.0;

    for (std::int64_t done = 0; done < hour; done += blockSize)
    {
        const double seconds = double(done) / rate;

        if ((done / blockSize) % 32 == 0)
            for (std::size_t k = 0; k < parameterTable.size(); ++k)
                plugin.parameterState.getParameter(parameterTable[k].id)
                    ->setValueNotifyingHost(float(0.5 + 0.5 * std::sin(2.0 * 3.141592653589793 * seconds / periods[k])));

        midi.clear();
        for (int e = 0; e < 3; ++e)
        {
            const int channel = anyChannel(random);
            const int roll = percent(random);

            if (roll < 45)
                addMessage(midi, anyPosition(random), 0x90 | channel, anyNote(random), anyVelocity(random));
            else if (roll < 90)
                addMessage(midi, anyPosition(random), 0x80 | channel, anyNote(random), 0);
            else if (roll < 95)
                addMessage(midi, anyPosition(random), 0xB0 | channel, 64, percent(random) < 50 ? 127 : 0);
            else if (roll < 97)
                addMessage(midi, anyPosition(random), 0xB0 | channel, 123, 0);
        }

        plugin.processBlock(buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* samples = buffer.getReadPointer(ch);
            for (int i = 0; i < blockSize; ++i)
            {
                if (! std::isfinite(samples[i]))
                    FAIL() << "not finite at " << seconds << " s";
                outputMax = std::max(outputMax, double(std::abs(samples[i])));
            }
        }

        for (const auto& voice : plugin.engine.voices)
            voiceMax = std::max(voiceMax, double(std::abs(voice.lastOutput())));
    }

    EXPECT_LE(voiceMax, voicePeak);
    EXPECT_LE(outputMax, outputPeak);
    EXPECT_GT(outputMax, 0.05); // it did play

    // Every note off on every channel; after the six-second tail nothing may remain.
    midi.clear();
    for (int channel = 0; channel < 16; ++channel)
    {
        addMessage(midi, 0, 0xB0 | channel, 64, 0);
        addMessage(midi, 0, 0xB0 | channel, 123, 0);
    }

    const int tailBlocks = int(plugin.getTailLengthSeconds() * rate) / blockSize + 1;
    bool silentAtTheEnd = true;

    for (int b = 0; b < tailBlocks + 100; ++b)
    {
        plugin.processBlock(buffer, midi);

        if (b >= tailBlocks)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    silentAtTheEnd = silentAtTheEnd && buffer.getSample(ch, i) == 0.0f;
    }

    EXPECT_TRUE(silentAtTheEnd);
    for (const auto& voice : plugin.engine.voices)
    {
        EXPECT_FALSE(voice.isActive());
        EXPECT_EQ(voice.stealResidual(), 0.0f);
    }

    std::printf("peak over the hour: output %.4f (bound %.4f), one voice %.4f (bound %.4f)\n", outputMax, outputPeak, voiceMax, voicePeak);
}

} // namespace quillwave
