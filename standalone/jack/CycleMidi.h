#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quillwave::standalone
{

// The MIDI that reached the app's JACK port during the current audio cycle, each event at its
// frame within the cycle. The JACK device fills it just before its audio callback and empties it
// just after; the player merges it into the block it renders. All of this happens on the audio
// thread, in that order, so it needs no lock. The storage is reserved up front so that the audio
// thread never allocates; what does not fit (far more than a MIDI cable carries in a cycle) is
// dropped.
class CycleMidi
{
public:
    CycleMidi() { buffer.ensureSize(capacityBytes); }

    void add(const juce::uint8* data, int numBytes, int frame) noexcept
    {
        if (numBytes > 0 && buffer.data.size() + numBytes + eventHeaderBytes <= capacityBytes)
            buffer.addEvent(data, numBytes, frame);
    }

    // Lets go of every note on every channel, sustained ones too: the end of whatever a
    // connection that went away was holding, whose note-offs will never come.
    void addReleaseOfEveryNote(int frame) noexcept
    {
        for (juce::uint8 channel = 0; channel < 16; ++channel)
            for (const juce::uint8 controller : { sustainPedal, allNotesOff })
            {
                const juce::uint8 message[] { juce::uint8(0xB0 | channel), controller, 0 };
                add(message, 3, frame);
            }
    }

    void clear() noexcept { buffer.clear(); }

    const juce::MidiBuffer& events() const noexcept { return buffer; }

private:
    static constexpr juce::uint8 sustainPedal = 64, allNotesOff = 123;
    static constexpr int capacityBytes = 16384;
    static constexpr int eventHeaderBytes = 6; // MidiBuffer keeps a 32-bit frame and a 16-bit size

    juce::MidiBuffer buffer;
};

} // namespace quillwave::standalone
