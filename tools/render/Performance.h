#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace quillwave::render
{

// A parameter moved along straight lines between breakpoints (seconds, value).
struct ParameterSweep
{
    juce::String parameter; // name or ID
    std::vector<std::pair<double, float>> points;

    float valueAt(double seconds) const;
};

// What to play: MIDI channel messages timed in seconds, and parameter sweeps.
struct Performance
{
    juce::MidiMessageSequence midi;
    std::vector<ParameterSweep> sweeps;

    double lastEventTime() const;
};

// A Standard MIDI File (format 0 or 1, tempo changes honoured). Throws ToolError if the file
// is missing, unreadable or not MIDI.
Performance readMidiFile(const juce::File& file);

// A few bars of chords and a melody, with velocity, the sustain pedal and a knob sweep.
Performance demoPhrase();

} // namespace quillwave::render
