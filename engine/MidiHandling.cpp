/*
 * Turns raw MIDI messages into changes of the voice slots' state, which rendering then reads. Each
 * message is split into kind and channel and passed on to the note or controller handling. Keys
 * and the pedal meet in two flags per voice: an active voice is held while keyDown or sustained is
 * set, and releases once both are clear.
 */
#include "Coefficients.h"
#include "SynthEngine.h"

namespace quillwave
{
namespace
{
    enum : int
    {
        noteOffKind = 0x80,
        noteOnKind = 0x90,
        controllerKind = 0xB0,
    };

    enum : int
    {
        sustainPedal = 64,
        allSoundOffController = 120,
        resetAllControllers = 121,
        firstAllNotesOffController = 123, // 123 to 127 all end the channel's held notes
        lastAllNotesOffController = 127,
    };
} // namespace

void SynthEngine::handleMidiEvent(const std::uint8_t* data, int numBytes) noexcept
{
    // Only three-byte channel messages with valid data bytes are looked at.
    if (numBytes != 3 || data[1] >= 0x80 || data[2] >= 0x80)
        return;

    // The channel is 0 to 15, so it always fits sustainDown. Bytes 0x93, 60, 0 give kind 0x90,
    // channel 3 and note 60 at velocity 0, which counts as a note-off.
    const int kind = data[0] & 0xF0;
    const int channel = data[0] & 0x0F;
    const int data1 = data[1];
    const int data2 = data[2];

    switch (kind)
    {
        case noteOffKind:
            noteOff(channel, data1);
            break;

        case noteOnKind:
            if (data2 > 0)
                noteOn(channel, data1, data2);
            else
                noteOff(channel, data1);
            break;

        case controllerKind:
            controllerChange(channel, data1, data2);
            break;

        default:
            break;
    }
}

void SynthEngine::controllerChange(int channel, int controller, int value) noexcept
{
    if (controller == sustainPedal)
    {
        // Pressing the pedal only sets the flag: voices already releasing are not caught again,
        // since sustained is set when a key goes up.
        if (value >= 64)
            sustainDown[static_cast<std::size_t>(channel)] = true;
        else
            pedalUp(channel);
    }
    else if (controller == resetAllControllers)
    {
        pedalUp(channel);
    }
    else if (controller == allSoundOffController)
    {
        allSoundOff(channel);
    }
    else if (controller >= firstAllNotesOffController && controller <= lastAllNotesOffController)
    {
        allNotesOff(channel);
    }
}

int SynthEngine::chooseSlotForNoteOn() const noexcept
{
    // A free slot ends the search at once, so these candidates count only when all slots are busy:
    // the quietest releasing voice goes first, the oldest only when none is releasing.
    int quietestReleasing = -1;
    int oldest = 0;

    for (const auto voice : voices)
    {
        if (! voice.isActive())
            return voice.index();

        if (voice.isReleasing() && (quietestReleasing < 0 || voice.envelope() < voices[quietestReleasing].envelope()))
            quietestReleasing = voice.index();

        if (voice.age() < voices[oldest].age())
            oldest = voice.index();
    }

    return quietestReleasing >= 0 ? quietestReleasing : oldest;
}

void SynthEngine::noteOn(int channel, int note, int velocity) noexcept
{
    const Voice voice = voices[chooseSlotForNoteOn()];

    // Whatever the slot still sounds carries on as a fading residual, so re-use never clicks.
    const float residual = voice.lastOutput() + voice.stealResidual();

    // This also wipes lastOutput and stealResidual, so the residual must be read before it and
    // stored after.
    voice.clear();
    voice.note() = note;
    voice.channel() = channel;
    voice.stealResidual() = residual;
    voice.velocityGain() = coefficients::velocityGain(velocity);
    voice.increment() = coefficients::noteIncrement(note, sampleRate);
    voice.phase() = voice.index() * design::slotPhaseStep;
    // Counting up gives each note its own age, smaller meaning older.
    voice.age() = ++noteCounter;
    voice.keyDown() = true;
}

void SynthEngine::noteOff(int channel, int note) noexcept
{
    // A key struck twice can hold two voices; each note-off lets go of one, the older first.
    int oldestHeld = -1;

    for (const auto voice : voices)
        if (voice.note() == note && voice.channel() == channel && voice.keyDown()
            && (oldestHeld < 0 || voice.age() < voices[oldestHeld].age()))
            oldestHeld = voice.index();

    if (oldestHeld >= 0)
    {
        voices[oldestHeld].keyDown() = false;
        voices[oldestHeld].sustained() = sustainDown[static_cast<std::size_t>(channel)];
    }
}

void SynthEngine::pedalUp(int channel) noexcept
{
    sustainDown[static_cast<std::size_t>(channel)] = false;

    // Voices whose key is still down stay held.
    for (const auto voice : voices)
        if (voice.channel() == channel)
            voice.sustained() = false;
}

void SynthEngine::allSoundOff(int channel) noexcept
{
    // The residual goes too, so no voice fades out; the pedal flag stays as it is.
    for (const auto voice : voices)
        if (voice.channel() == channel)
            voice.clear();
}

void SynthEngine::allNotesOff(int channel) noexcept
{
    for (const auto voice : voices)
    {
        if (voice.channel() == channel && voice.keyDown())
        {
            voice.keyDown() = false;
            voice.sustained() = sustainDown[static_cast<std::size_t>(channel)];
        }
    }
}

} // namespace quillwave
