// The app's audio pieces without a sound card or server: the player driven as a device drives
// it, the session's memory of the chosen device, and the knobs kept between runs.
#include "AudioSession.h"
#include "CycleMidi.h"
#include "KnobMemory.h"
#include "SynthPlayer.h"
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

namespace quillwave::standalone
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // What the player asks of a device before it starts.
    class FakeDevice final : public juce::AudioIODevice
    {
    public:
        FakeDevice() : juce::AudioIODevice("fake", "fake") {}

        juce::StringArray getOutputChannelNames() override { return { "left", "right" }; }
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
        juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
        int getDefaultBufferSize() override { return blockSize; }
        // An empty string is JUCE's sign that the device opened.
        juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override {}
        bool isOpen() override { return true; }
        void start(juce::AudioIODeviceCallback*) override {}
        void stop() override {}
        bool isPlaying() override { return true; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        // A bit mask, not a count: 3 sets bits 0 and 1, which makes both outputs active.
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return 0; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }
    };

    struct PlayerTest : ::testing::Test
    {
        // The synth and the MIDI queue come before the player, which is built from both, so they
        // also outlive it.
        ZuvavidizoPlugin synth;
        CycleMidi jackMidi;
        SynthPlayer player { synth, jackMidi };
        FakeDevice device;

        // Every test starts with a player already told of 48 kHz and blocks of 512 samples.
        PlayerTest() { player.audioDeviceAboutToStart(&device); }
        ~PlayerTest() override { player.audioDeviceStopped(); }

        // One device callback into `channels` outputs; returns them.
        juce::AudioBuffer<float> runOneBlock(int channels)
        {
            juce::AudioBuffer<float> outputs(channels, blockSize);
            // A new AudioBuffer holds undefined samples; clearing it makes an output the player
            // never writes read as silence.
            outputs.clear();
            player.audioDeviceIOCallbackWithContext(nullptr, 0, outputs.getArrayOfWritePointers(), channels, blockSize, {});
            jackMidi.clear(); // as the JACK device does after each cycle
            return outputs;
        }

        // The index of the first sample that is not exactly zero, or -1 for a silent channel, so a
        // result of 0 or more means that something sounded.
        static int firstSound(const juce::AudioBuffer<float>& block, int channel)
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (block.getSample(channel, i) != 0.0f)
                    return i;
            return -1;
        }
    };

    const juce::uint8 middleC[] { 0x90, 60, 100 };
} // namespace

TEST_F(PlayerTest, PlaysJackMidiFromTheEventsOwnFrameInTheCycle)
{
    // The first two frames, one in the middle and the last: at 511 the note has a single sample of
    // the block left to sound in.
    for (const int frame : { 0, 1, 300, blockSize - 1 })
    {
        SCOPED_TRACE(frame);
        // Without the reset, the note from the previous frame would still sound and be found
        // before this one starts.
        synth.reset();
        jackMidi.add(middleC, 3, frame);

        const auto block = runOneBlock(2);
        EXPECT_EQ(firstSound(block, 0), frame);
        EXPECT_EQ(firstSound(block, 1), frame);
    }
}

TEST_F(PlayerTest, PlaysTheOnScreenKeyboardAndLeavesOutputsPastTheSecondSilent)
{
    juce::MidiKeyboardState keyboard;
    keyboard.addListener(&player.midiCollector());
    keyboard.noteOn(1, 60, 0.8f);

    const auto block = runOneBlock(3);
    // The test gives this note no frame of its own, so it asks for sound anywhere in the block and
    // not at an exact sample.
    EXPECT_GE(firstSound(block, 0), 0);
    EXPECT_EQ(block.getMagnitude(2, 0, blockSize), 0.0f);

    keyboard.removeListener(&player.midiCollector());
}

TEST_F(PlayerTest, PlaysTheLeftChannelOnAMonoDevice)
{
    jackMidi.add(middleC, 3, 0);
    EXPECT_EQ(firstSound(runOneBlock(1), 0), 0);
}

// Guards against a note left hanging when the connection that held it goes away.
TEST_F(PlayerTest, TheReleaseOfEveryNoteEndsHeldAndSustainedNotesOnEveryChannel)
{
    // The low end of the release range, so that notes let go have died away within the 20 blocks
    // rendered below: 10240 samples, about 213 ms.
    synth.parameterState.getParameter(parameterFor(&EngineParams::release).id)->setValueNotifyingHost(0.0f);
    // Renders the blocks and returns the louder channel's peak in the last one alone, so a fade in
    // the earlier blocks does not count. It needs at least one block, as the buffer has no
    // channels before that.
    const auto soundAfter = [this](int blocks)
    {
        juce::AudioBuffer<float> last;
        for (int i = 0; i < blocks; ++i)
            last = runOneBlock(2);
        return std::max(last.getMagnitude(0, 0, blockSize), last.getMagnitude(1, 0, blockSize));
    };

    // Held on two channels, and let go under a held pedal on a third.
    const juce::uint8 held[][3] { { 0x90, 60, 100 }, { 0x9F, 72, 100 }, { 0xB3, 64, 127 }, { 0x93, 48, 100 }, { 0x83, 48, 0 } };
    // All five share frame 0, so their order in the array matters: on channel 4 the pedal (0xB3,
    // 64, 127) goes down before note 48 is let go, which leaves that note sounding on the pedal.
    for (const auto& message : held)
        jackMidi.add(message, 3, 0);
    // Shows that the notes do sound after 20 blocks; otherwise the silence expected below would
    // prove nothing.
    ASSERT_GT(soundAfter(20), 0.0f);

    jackMidi.addReleaseOfEveryNote(0);
    EXPECT_EQ(soundAfter(20), 0.0f);
}

TEST(KnobMemory, BringsBackTheKnobsAndKeepsThemWhenTheSettingsHoldNoGoodState)
{
    juce::PropertySet settings;
    ZuvavidizoPlugin first;
    first.parameterState.getParameter(parameterFor(&EngineParams::tone).id)->setValueNotifyingHost(0.3f);
    first.parameterState.getParameter(parameterFor(&EngineParams::attack).id)->setValueNotifyingHost(0.9f);
    KnobMemory::save(first, settings);

    // A second plug-in, so the values can have come from the settings alone.
    ZuvavidizoPlugin second;
    KnobMemory::restore(second, settings);
    // Tone and attack are read back by position, 0 and 5, so these checks depend on the order of
    // the parameters as well.
    EXPECT_FLOAT_EQ(second.rawParameterValues[0]->load(), 0.3f);
    EXPECT_FLOAT_EQ(second.rawParameterValues[5]->load(), 0.9f);

    // JUCE writes such data as a byte count, a dot and the digits. The last text claims 12 bytes,
    // which take 16 digits of 6 bits, and carries six.
    for (const char* saved : { "", "not base64 at all", "12.abcdef" })
    {
        SCOPED_TRACE(saved);
        settings.setValue(KnobMemory::settingsKey, saved);
        KnobMemory::restore(second, settings);
        EXPECT_FLOAT_EQ(second.rawParameterValues[0]->load(), 0.3f);
    }
}

// With no sound card and no JACK server, as on these machines.
TEST(AudioSession, TakesUpTheDeviceTypeChosenInAnEarlierRunAndWritesItBack)
{
    ZuvavidizoPlugin synth;
    juce::PropertySet settings;
    {
        AudioSession firstRun(synth, settings, "QuillwaveTest");
        // The text after the colon is left out of the comparison.
        EXPECT_EQ(firstRun.describe().upToFirstOccurrenceOf(":", false, false), "No audio device");
    }

    // Chosen in the settings: ALSA, although JACK comes first.
    settings.setValue(AudioSession::settingsKey, juce::parseXML(R"(<DEVICESETUP deviceType="ALSA"/>)").get());
    {
        AudioSession laterRun(synth, settings, "QuillwaveTest");
        EXPECT_EQ(laterRun.devices().getCurrentAudioDeviceType(), "ALSA");
    }
    // Read after the session's scope has closed, so anything it writes up to its end is included.
    EXPECT_EQ(settings.getXmlValue(AudioSession::settingsKey)->getStringAttribute("deviceType"), "ALSA");
}

} // namespace quillwave::standalone
