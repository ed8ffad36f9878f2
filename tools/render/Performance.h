#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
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

// The longest performance the tool plays: a day. A MIDI file whose timing goes beyond it is
// taken for a damaged one.
inline constexpr double longestPerformanceSeconds = 24.0 * 60.0 * 60.0;

// A Standard MIDI File (format 0 or 1, tempo changes honoured). Throws ToolError if the file
// is missing, unreadable or not MIDI, or if its timing cannot be played: a time division of
// zero, or events beyond the longest performance.
Performance readMidiFile(const juce::File& file);

// The same from a stream; `name` is what an error calls the file.
Performance readMidi(juce::InputStream& in, const std::string& name);

// A few bars of chords and a melody, with velocity, the sustain pedal and a knob sweep.
Performance demoPhrase();

} // namespace quillwave::render
