/*
 * Sends MIDI events to a SynthEngine and checks which voice slot a note takes, loses or keeps, and
 * how the pedal and the channel controllers act on it. Each test builds its own engine, plays
 * notes, renders frames where envelopes have to move, and then reads the voices. A new engine
 * fills its slots from 0 upwards, so a slot can be named by the order of the notes. Where nothing
 * may change, the engine is copied first and compared through sameMidiState.
 */
#include "EngineTestSupport.h"
#include "SameBits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillwave
{
using namespace quillwave::testing;

namespace
{
    // Every field of the slot, compared bit for bit.
    bool sameSlot(const SynthEngine& a, const SynthEngine& b, int slot)
    {
        bool same = true;
        kernels::VoiceLanes::forEachArray([&](const auto& x, const auto& y) { same = same && sameBits(x[slot], y[slot]); },
                                          a.voices.lanes(), b.voices.lanes());
        return same;
    }

    // Covers all slots, the pedals and the note counter, so a note started, released or merely
    // counted by mistake shows up.
    bool sameMidiState(const SynthEngine& a, const SynthEngine& b)
    {
        for (int i = 0; i < design::numVoices; ++i)
            if (! sameSlot(a, b, i))
                return false;
        return a.sustainDown == b.sustainDown && a.noteCounter == b.noteCounter;
    }

    // The first match wins if the note sounds twice on the channel, and -1 means that no slot has
    // it. A releasing voice is still found, which the tests below rely on after a note-off.
    int slotOf(const SynthEngine& engine, int note, int channel = 0)
    {
        for (const auto voice : engine.voices)
            if (voice.note() == note && voice.channel() == channel)
                return voice.index();
        return -1;
    }

    ConstVoice voiceOf(const SynthEngine& engine, int note, int channel = 0) { return engine.voices[slotOf(engine, note, channel)]; }
} // namespace

TEST(VoiceHandling, NoteOnPreparesTheFirstFreeSlot)
{
    auto engine = preparedEngine(44100.0);
    noteOn(engine, 60);
    noteOn(engine, 72, 127, 9);

    const auto voice = engine.voices[1];
    EXPECT_EQ(voice.note(), 72);
    EXPECT_EQ(voice.channel(), 9);
    EXPECT_TRUE(voice.keyDown());
    EXPECT_FALSE(voice.sustained());
    EXPECT_EQ(voice.age(), 2u);
    EXPECT_DOUBLE_EQ(voice.phase(), 0.19);
    EXPECT_FLOAT_EQ(voice.velocityGain(), 1.0f);
    // Note 72 is 3 semitones above A4 (note 69, 440 Hz), about 523.25 Hz. Divided by the sample
    // rate, that is about 0.011865 cycles per sample.
    EXPECT_DOUBLE_EQ(voice.increment(), std::exp2(3.0 / 12.0) * 440.0 / 44100.0);
    EXPECT_EQ(voice.envelope(), 0.0f);
    // The gain is linear in the velocity: 100 gives about 0.862, and 127 gives the 1.0 expected
    // above.
    EXPECT_FLOAT_EQ(engine.voices[0].velocityGain(), 100.0f / 127.0f * 0.65f + 0.35f);
}

TEST(VoiceHandling, NineHeldNotesStealTheOldestAndItsNoteOffThenDoesNothing)
{
    auto engine = preparedEngine();
    for (int note = 60; note < 68; ++note)
        noteOn(engine, note);
    render(engine, 480);

    // Must be read before the steal: the new note restarts the slot's envelope at 0, and the old
    // output has to reappear as its stealResidual.
    const float oldSound = engine.voices[0].lastOutput();
    noteOn(engine, 80);

    EXPECT_EQ(engine.voices[0].note(), 80);
    EXPECT_EQ(engine.voices[0].envelope(), 0.0f);
    EXPECT_EQ(engine.voices[0].stealResidual(), oldSound);
    EXPECT_EQ(slotOf(engine, 60), -1);

    const SynthEngine before = engine;
    // Note 60 has lost its slot, so its note-off must not release note 80, which now sits there.
    noteOff(engine, 60);
    EXPECT_TRUE(sameMidiState(engine, before));
}

TEST(VoiceHandling, AllHeldOrSustainedMeansTheOldestNoteIsStolen)
{
    auto engine = preparedEngine();
    controller(engine, 64, 100);
    for (int note = 60; note < 68; ++note)
    {
        noteOn(engine, note);
        noteOff(engine, note); // sustained by the pedal, not releasing
    }

    // The pedal holds all eight notes, so no slot is free or releasing. Age decides, and slot 0,
    // which was started first, is taken.
    noteOn(engine, 90);
    EXPECT_EQ(engine.voices[0].note(), 90);
}

TEST(VoiceHandling, AFreeSlotBeatsReleasingOnesEvenInAHigherSlot)
{
    auto engine = preparedEngine();
    noteOn(engine, 60);
    noteOn(engine, 62);
    noteOn(engine, 64);
    render(engine, 480);
    noteOff(engine, 60);
    noteOff(engine, 62);
    render(engine, 48);

    // Slots 0 and 1 are releasing, slot 2 is held and slot 3 is the first free one.
    noteOn(engine, 70);
    EXPECT_EQ(slotOf(engine, 70), 3);
}

TEST(VoiceHandling, TheQuietestReleasingSlotIsReusedAndTiesGoToTheLowerSlot)
{
    auto engine = preparedEngine();
    for (int note = 60; note < 68; ++note)
        noteOn(engine, note);
    render(engine, 480);

    noteOff(engine, 65);
    noteOff(engine, 62); // released together: equal envelopes
    render(engine, 48);
    // Makes sure that there is a tie; with unequal envelopes the next check would say nothing
    // about the lower slot winning.
    ASSERT_EQ(voiceOf(engine, 62).envelope(), voiceOf(engine, 65).envelope());

    noteOn(engine, 80);
    EXPECT_EQ(slotOf(engine, 80), 2);

    noteOff(engine, 66);
    render(engine, 48);
    noteOff(engine, 61); // released later: louder than slot 5 and 6
    render(engine, 48);

    // Slot 5 has now been releasing for 144 frames, slot 6 for 96 and slot 1 for 48. Slot 5 is the
    // quietest and wins, although slot 1 is lower.
    noteOn(engine, 81);
    EXPECT_EQ(slotOf(engine, 81), 5);
}

TEST(VoiceHandling, NoteOffReleasesTheOldestHeldCopyOfTheNoteOnItsChannel)
{
    auto engine = preparedEngine();
    noteOn(engine, 60);
    noteOn(engine, 60, 100, 1);
    noteOn(engine, 60);

    // Slots 0 and 2 hold the note on channel 0, slot 1 on channel 1. One note-off lets go of one
    // copy, so two are needed.
    noteOff(engine, 60);
    EXPECT_FALSE(engine.voices[0].keyDown());
    EXPECT_TRUE(engine.voices[1].keyDown());
    EXPECT_TRUE(engine.voices[2].keyDown());

    noteOff(engine, 60);
    EXPECT_FALSE(engine.voices[2].keyDown());
    EXPECT_TRUE(engine.voices[1].keyDown()); // other channel
}

TEST(VoiceHandling, VelocityZeroIsANoteOff)
{
    auto engine = preparedEngine();
    noteOn(engine, 60);
    send(engine, 0x90, 60, 0);

    EXPECT_FALSE(engine.voices[0].keyDown());
    EXPECT_EQ(engine.noteCounter, 1u);
}

TEST(VoiceHandling, SustainPedalHoldsFromSixtyFourAndReleasesBelow)
{
    auto engine = preparedEngine();
    controller(engine, 64, 64);
    noteOn(engine, 60);
    render(engine, 48);
    noteOff(engine, 60);

    const float envelopeAtRelease = engine.voices[0].envelope();
    render(engine, 480);
    EXPECT_TRUE(engine.voices[0].sustained());
    EXPECT_GT(engine.voices[0].envelope(), envelopeAtRelease); // still rising toward 1

    // 63 is the highest value that counts as pedal up. It ends the sustain without another
    // note-off, and the envelope begins to fall.
    controller(engine, 64, 63);
    EXPECT_FALSE(engine.sustainDown[0]);
    EXPECT_FALSE(engine.voices[0].sustained());
    const float envelopeAtPedalUp = engine.voices[0].envelope();
    render(engine, 48);
    EXPECT_LT(engine.voices[0].envelope(), envelopeAtPedalUp);
}

TEST(VoiceHandling, ChannelModeControllersActOnTheirChannelOnly)
{
    // Channel 2 holds note 60, sustains note 62 with its pedal down; channel 3 does the same.
    const auto setUp = []
    {
        auto engine = preparedEngine();
        for (const int channel : { 2, 3 })
        {
            controller(engine, 64, 127, channel);
            noteOn(engine, 60, 100, channel);
            noteOn(engine, 62, 100, channel);
            noteOff(engine, 62, channel);
        }
        render(engine, 480);
        return engine;
    };

    {
        SCOPED_TRACE("121 reset all controllers: pedal up");
        auto engine = setUp();
        controller(engine, 121, 0, 2);
        EXPECT_FALSE(engine.sustainDown[2]);
        EXPECT_TRUE(engine.sustainDown[3]);
        EXPECT_FALSE(voiceOf(engine, 62, 2).sustained());
        EXPECT_TRUE(voiceOf(engine, 62, 3).sustained());
        EXPECT_TRUE(voiceOf(engine, 60, 2).keyDown());
    }
    {
        SCOPED_TRACE("120 all sound off");
        auto engine = setUp();
        const SynthEngine before = engine;
        controller(engine, 120, 0, 2);
        EXPECT_EQ(slotOf(engine, 60, 2), -1);
        EXPECT_EQ(slotOf(engine, 62, 2), -1);
        // Slot 0 had note 60 of channel 2. Zero in both values means that the sound stops dead,
        // where a steal would keep a residual.
        EXPECT_EQ(engine.voices[0].stealResidual(), 0.0f);
        EXPECT_EQ(engine.voices[0].lastOutput(), 0.0f);
        EXPECT_TRUE(engine.sustainDown[2]);
        EXPECT_TRUE(sameSlot(engine, before, slotOf(engine, 60, 3)));
    }
    for (int number = 123; number <= 127; ++number)
    {
        SCOPED_TRACE("all notes off " + std::to_string(number));
        auto engine = setUp();
        controller(engine, number, 0, 2);
        EXPECT_FALSE(voiceOf(engine, 60, 2).keyDown());
        EXPECT_TRUE(voiceOf(engine, 60, 2).sustained()); // the pedal is down
        EXPECT_TRUE(voiceOf(engine, 60, 3).keyDown());

        // With both pedals up, the same controller has to release a held note instead of
        // sustaining it.
        controller(engine, 64, 0, 2);
        controller(engine, 64, 0, 3);
        noteOn(engine, 70, 100, 3);
        controller(engine, number, 0, 3);
        EXPECT_FALSE(voiceOf(engine, 70, 3).keyDown());
        EXPECT_FALSE(voiceOf(engine, 70, 3).sustained()); // no pedal: a normal release
    }
}

TEST(VoiceHandling, EverythingElseChangesNothing)
{
    // Each case is a message the engine does not act on, or one with a wrong length, a missing
    // status byte or a data byte above 0x7F. The malformed note-ons with note 61 would fill a
    // second slot if they were accepted, as only note 60 is sounding.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        { "pitch bend", { 0xE0, 0x00, 0x60 } },
        { "poly aftertouch", { 0xA0, 60, 100 } },
        { "channel pressure", { 0xD0, 100 } },
        { "program change", { 0xC0, 5 } },
        { "modulation wheel", { 0xB0, 1, 100 } },
        { "volume", { 0xB0, 7, 0 } },
        { "portamento pedal", { 0xB0, 65, 127 } },
        { "local control", { 0xB0, 122, 0 } },
        { "system exclusive", { 0xF0, 0x7E, 0x7F } },
        { "song position", { 0xF2, 0x10, 0x10 } },
        { "running status data", { 0x3C, 0x64, 0x00 } },
        { "data byte out of range", { 0x90, 0x80, 100 } },
        { "velocity out of range", { 0x90, 61, 0x80 } },
        { "note-on, two bytes", { 0x90, 61 } },
        { "note-on, four bytes", { 0x90, 61, 100, 0 } },
        { "sustain, four bytes", { 0xB0, 64, 127, 0 } },
        { "empty", {} },
    };

    auto engine = preparedEngine();
    noteOn(engine, 60);
    render(engine, 480);

    for (const auto& c : cases)
    {
        const SynthEngine before = engine;
        engine.handleMidiEvent(c.bytes.data(), int(c.bytes.size()));
        EXPECT_TRUE(sameMidiState(engine, before)) << c.name;
    }
}

} // namespace quillwave
