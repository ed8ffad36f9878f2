#pragma once

#include "ExactTime.h"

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

// One MIDI channel message and the exact time it is played at.
struct TimedMessage
{
    ExactTime time;
    juce::MidiMessage message;
};

// What to play: MIDI channel messages in playing order, each at its exact time, and parameter
// sweeps.
struct Performance
{
    std::vector<TimedMessage> events;
    std::vector<ParameterSweep> sweeps;

    double lastEventTime() const;
};

// The longest performance the tool plays: a day. A MIDI file whose timing goes beyond it is
// taken for a damaged one.
inline constexpr std::int64_t longestPerformanceSeconds = 24 * 60 * 60;

// A Standard MIDI File (format 0, 1 or 2), played as written: every channel message of every
// track and nothing else, tracks in file order and each track in its own order (a tick's
// note-offs before its note-ons). Each event's time comes exactly from its tick and the tempo map
// (tempo changes from any track), or from SMPTE frames (-29 is 30-frame drop-frame time code,
// 30000/1001 frames a second). Throws ToolError if the file is missing, unreadable or not MIDI, or
// if its timing cannot be played: a time division of zero, or events beyond the longest
// performance.
Performance readMidiFile(const juce::File& file);

// The same from a stream; `name` is what an error calls the file.
Performance readMidi(juce::InputStream& in, const std::string& name);

// A few bars of chords and a melody, with velocity, the sustain pedal and a knob sweep.
Performance demoPhrase();

} // namespace quillwave::render
