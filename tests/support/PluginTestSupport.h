#pragma once

// What tests of the processor do as a host would: queue MIDI in a block and save the state.
#include "MidiBytes.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillwave::testing
{

inline void addMessage(juce::MidiBuffer& midi, int position, const MidiBytes& message) { midi.addEvent(message.data, 3, position); }

inline void addMessage(juce::MidiBuffer& midi, int position, int status, int data1, int data2)
{
    addMessage(midi, position, channelMessage(status, data1, data2));
}

inline juce::MemoryBlock saveState(juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

} // namespace quillwave::testing
