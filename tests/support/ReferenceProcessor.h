#pragma once

// The processor's first block loop: the reference renderer, frame by frame, with each MIDI
// event applied just before the frame of its sample. Test and benchmark code only.
#include "ZuvavidizoPlugin.h"

namespace quillwave::reference
{

void processBlock(ZuvavidizoPlugin& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages);

} // namespace quillwave::reference
