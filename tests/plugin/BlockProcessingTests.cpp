/*
 * Checks how the plug-in turns timed MIDI and parameter changes into audio, one block at a time.
 * Each test describes its input as Event values, and Host puts them into a MIDI buffer, runs
 * processBlock and hands back the left channel for the tests to examine. Where sound alone can't
 * settle a question, the tests read the engine's state directly. A Host keeps its plug-in between
 * blocks, so earlier blocks shape later ones, and it has to be prepared before it can sound.
 */
#include "PluginTestSupport.h"
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace quillwave
{
namespace
{
    using namespace testing;

    struct Event
    {
        // The sample offset within the block. Tests also use negative values and values at or past
        // the block's end on purpose.
        int position;
        MidiBytes message;
    };

    Event noteOnAt(int position, int note, int velocity = 100, int channel = 0)
    {
        return { position, noteOnMessage(note, velocity, channel) };
    }
    Event noteOffAt(int position, int note, int channel = 0) { return { position, noteOffMessage(note, channel) }; }
    Event controllerAt(int position, int number, int value, int channel = 0)
    {
        return { position, controllerMessage(number, value, channel) };
    }

    // Drives a processor the way a host does, one block at a time.
    struct Host
    {
        ZuvavidizoPlugin plugin;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;

        void prepare(double rate = 48000.0, int blockSize = 512) { plugin.prepareToPlay(rate, blockSize); }

        // Renders one block with the given events; returns the left channel.
        std::vector<float> process(int numSamples, const std::vector<Event>& events = {})
        {
            // The last argument lets the buffer keep its allocation when the size shrinks. The
            // contents aren't cleared by this call, hence the clear that follows.
            buffer.setSize(2, numSamples, false, false, true);
            buffer.clear();
            midi.clear();
            for (const auto& e : events)
                addMessage(midi, e.position, e.message);

            plugin.processBlock(buffer, midi);
            EXPECT_TRUE(midi.isEmpty()) << "the MIDI buffer goes back empty";

            // Copies the samples, so the result stays valid after the next call reuses the buffer.
            // The right channel can be read from buffer until then.
            return { buffer.getReadPointer(0), buffer.getReadPointer(0) + numSamples };
        }

        // The value is the normalised one, from 0 to 1, and the ID must exist, since the pointer
        // isn't checked.
        void set(const char* id, float value) { plugin.parameterState.getParameter(id)->setValueNotifyingHost(value); }
    };

    bool allZero(const std::vector<float>& samples)
    {
        // The comparison is exact, so even a tiny residue counts as sound. An empty block passes
        // too.
        return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
    }

    int firstNonZero(const std::vector<float>& samples)
    {
        const auto it = std::find_if(samples.begin(), samples.end(), [](float s) { return s != 0.0f; });
        // Returns -1 for silence, which can't be mistaken for a sound starting at sample 0.
        return it == samples.end() ? -1 : int(it - samples.begin());
    }
} // namespace

TEST(BlockProcessing, IsSilentBeforeTheFirstPrepareWhateverMidiArrives)
{
    Host host;
    const auto out = host.process(512, { noteOnAt(0, 60), noteOnAt(3, 64, 127), controllerAt(9, 64, 127) });

    EXPECT_TRUE(allZero(out));
    // process returns only the left channel, so the right one is read from the buffer it left
    // behind.
    EXPECT_TRUE(allZero({ host.buffer.getReadPointer(1), host.buffer.getReadPointer(1) + 512 }));
}

TEST(BlockProcessing, PrepareStartsTheSmoothingAtTheCurrentParameterValues)
{
    Host host;
    host.set(parameterFor(&EngineParams::tone).id, 0.9f);
    host.set(parameterFor(&EngineParams::level).id, 0.2f);
    host.prepare();

    // Examined before any block runs, so a glide towards the set values can't have brought the
    // smoothed ones there.
    EXPECT_FLOAT_EQ(host.plugin.engine.smoothed.tone, 0.9f);
    EXPECT_FLOAT_EQ(host.plugin.engine.smoothed.level, 0.2f);
}

TEST(BlockProcessing, ParameterChangesReachTheEngineAtTheNextBlock)
{
    Host host;
    host.prepare();
    host.process(64);

    host.set(parameterFor(&EngineParams::detune).id, 0.1f);
    // The change isn't picked up when it is made: the target still has its starting value of 0.5
    // until the next block runs.
    EXPECT_FLOAT_EQ(host.plugin.engine.target.detune, 0.5f);
    host.process(64);
    EXPECT_FLOAT_EQ(host.plugin.engine.target.detune, 0.1f);
}

TEST(BlockProcessing, ReleaseResourcesAndResetSilenceEverythingAndTheNextNotePlaysAtOnce)
{
    for (const bool useReset : { false, true })
    {
        SCOPED_TRACE(useReset ? "reset" : "releaseResources");
        Host host;
        host.prepare();
        // Leaves three things to silence after 0.1 s at 48 kHz: a held note, a sustain pedal that
        // is down (controller 64) and a note released under that pedal.
        host.process(4800, { noteOnAt(0, 60), controllerAt(0, 64, 127), noteOnAt(0, 67), noteOffAt(100, 67) });

        if (useReset)
            host.plugin.reset();
        else
            host.plugin.releaseResources();

        EXPECT_TRUE(allZero(host.process(4800)));
        // The new note must sound from sample 0 without another prepare, so neither call may leave
        // the engine unable to play.
        EXPECT_EQ(firstNonZero(host.process(512, { noteOnAt(0, 72) })), 0);
    }
}

TEST(BlockProcessing, AnEventTakesEffectAtItsOwnSample)
{
    Host quiet;
    quiet.prepare();
    EXPECT_EQ(firstNonZero(quiet.process(512, { noteOnAt(10, 60) })), 10);

    // With a note already sounding, the samples before the event are those of a block without it.
    Host with, without;
    // Both hosts get the same history, so any difference in the second block comes from the added
    // note alone.
    for (auto* host : { &with, &without })
    {
        host->prepare();
        host->process(512, { noteOnAt(0, 48) });
    }
    const auto a = with.process(512, { noteOnAt(10, 72, 127) });
    const auto b = without.process(512);

    // Samples 0 to 9 must match exactly, and sample 10 is the first that may differ. An event
    // applied at the start of the block would fail the first check, and a late one the second.
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 10, b.begin()));
    EXPECT_NE(a[10], b[10]);
}

TEST(BlockProcessing, NegativePositionsComeBeforeTheFirstSample)
{
    Host early, atZero;
    early.prepare();
    atZero.prepare();

    // Compares all 256 samples exactly, so an early event has to act just like one at 0, with no
    // offset carried into the voice.
    EXPECT_EQ(early.process(256, { noteOnAt(-7, 60) }), atZero.process(256, { noteOnAt(0, 60) }));
}

TEST(BlockProcessing, EventsAtOrPastTheBlockEndAreDiscarded)
{
    Host host;
    host.prepare();

    // A block of 512 has positions 0 to 511, so 512 is the first one outside. The silent block
    // after it shows that such events aren't kept for later.
    EXPECT_TRUE(allZero(host.process(512, { noteOnAt(512, 60), noteOnAt(900, 64) })));
    EXPECT_TRUE(allZero(host.process(512)));

    // In an empty block even position 0 is past the end, so both the note and the pedal are
    // dropped. The pedal makes no sound, which is why its flag is checked below.
    EXPECT_TRUE(host.process(0, { noteOnAt(0, 60), controllerAt(0, 64, 127) }).empty());
    EXPECT_TRUE(allZero(host.process(512)));
    EXPECT_FALSE(host.plugin.engine.sustainDown[0]);
}

TEST(BlockProcessing, ANoteReleasedAtItsOwnStartIsFreedWithoutSound)
{
    Host host;
    host.prepare();

    // The note-on comes first in the list, so the voice is started and then released at the same
    // sample.
    EXPECT_TRUE(allZero(host.process(512, { noteOnAt(20, 60), noteOffAt(20, 60) })));
    EXPECT_FALSE(host.plugin.engine.voices[0].isActive());
}

TEST(BlockProcessing, StaysFiniteAndBoundedAtEveryRateAndBlockSizeUnderRandomPlaying)
{
    // Each voice's output stays below about 0.3 (oscillator mix under 2.2, times 0.115, with
    // some filter overshoot); eight voices and eight fading residuals stay well below 8.
    constexpr float bound = 8.0f;

    const double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
    const int blockSizes[] = { 0, 1, 37, 512, 8192 };

    for (const double rate : rates)
    {
        for (const int blockSize : blockSizes)
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(blockSize) + " samples");
            // A fixed seed, renewed for each combination, lets a failing case be repeated without
            // running those before it.
            std::mt19937 random(1234);
            Host host;
            host.prepare(rate, blockSize);

            float peak = 0.0f;
            // Covers about half a second but at least 20 blocks: 48000 Hz with 512 samples gives
            // 24000 / 512 = 46, while 8000 Hz with 8192 gives 0 and so runs 20. Size 0 is handled
            // apart to avoid dividing by it.
            const int numBlocks = blockSize == 0 ? 20 : std::max(20, int(rate * 0.5) / blockSize);

            for (int block = 0; block < numBlocks; ++block)
            {
                for (const auto& spec : parameterTable)
                    host.set(spec.id, std::uniform_real_distribution<float>(0.0f, 1.0f)(random));

                std::vector<Event> events;
                const int numEvents = std::uniform_int_distribution<int>(0, 12)(random);
                for (int e = 0; e < numEvents; ++e)
                {
                    // Both ends are included, so for 37 samples the range is -2 to 37 and takes in
                    // early events as well as ones just past the end.
                    const int position = std::uniform_int_distribution<int>(-2, std::max(0, blockSize))(random);
                    // Covers every channel message type on all 16 channels and stops short of the
                    // system messages, which start at 0xF0.
                    const auto status = juce::uint8(std::uniform_int_distribution<int>(0x80, 0xEF)(random));
                    const auto data1 = juce::uint8(std::uniform_int_distribution<int>(0, 127)(random));
                    const auto data2 = juce::uint8(std::uniform_int_distribution<int>(0, 127)(random));
                    events.push_back({ position, channelMessage(status, data1, data2) });
                }

                const auto out = host.process(blockSize, events);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float s = host.buffer.getSample(ch, i);
                        // Must come before the peak is updated: std::max keeps the old peak when
                        // compared with a NaN, which would then go unnoticed.
                        ASSERT_TRUE(std::isfinite(s)) << "block " << block << " sample " << i;
                        peak = std::max(peak, std::abs(s));
                    }
            }

            // By the estimate above, sixteen sources of 0.3 add up to 4.8, so reaching 8 points to
            // runaway output and not to loud playing.
            EXPECT_LT(peak, bound);
        }
    }
}

} // namespace quillwave
