/*
 * Produces what the renderer plays, either from a MIDI file or from a phrase built in code, with
 * all times in seconds. The file path checks that the file can be opened, then hands the stream to
 * the parser, which rejects unusable timing and merges the channel messages of all tracks into one
 * sequence. The phrase is written in beats and converted as it is added. Only the phrase brings a
 * parameter sweep.
 */
#include "Performance.h"

#include "ToolError.h"

namespace quillwave::render
{

// Holds the first value before the first point and the last value after the last one, and
// interpolates between. In the demo sweep, 3.75 s is halfway from 0.25 at 0 s to 0.8 at 7.5 s,
// which gives 0.525. Points must be in rising time order.
float ParameterSweep::valueAt(double seconds) const
{
    if (points.empty())
        return 0.0f;
    if (seconds <= points.front().first)
        return points.front().second;

    for (std::size_t i = 1; i < points.size(); ++i)
    {
        const auto& [t0, v0] = points[i - 1];
        const auto& [t1, v1] = points[i];

        // Getting here means seconds is at least t0, so the strict test also ensures t1 > t0 and
        // the division is never by zero. Two points at the same time make a jump to the later
        // value.
        if (seconds < t1)
            return v0 + (v1 - v0) * static_cast<float>((seconds - t0) / (t1 - t0));
    }

    return points.back().second;
}

double Performance::lastEventTime() const { return midi.getNumEvents() > 0 ? midi.getEndTime() : 0.0; }

Performance readMidiFile(const juce::File& file)
{
    const auto name = file.getFullPathName().toStdString();

    if (! file.existsAsFile())
        throw ToolError("no such MIDI file: " + name);

    juce::FileInputStream in(file);
    if (! in.openedOk())
        throw ToolError("cannot read MIDI file: " + name);

    return readMidi(in, name);
}

Performance readMidi(juce::InputStream& in, const std::string& name)
{
    juce::MidiFile midiFile;
    if (! midiFile.readFrom(in, true))
        throw ToolError("not a Standard MIDI File: " + name);

    // JUCE divides by the ticks per quarter note, or by the SMPTE frames times ticks per frame.
    const int division = midiFile.getTimeFormat();
    // This has to come before the conversion that divides by it. A negative division keeps the
    // ticks per frame in its low byte: -6400 (25 frames, zero ticks) is refused, -6360 (25 frames,
    // 40 ticks) passes.
    if (division == 0 || (division < 0 && (division & 0xFF) == 0))
        throw ToolError("not a Standard MIDI File (its time division is zero): " + name);

    // The tempo changes are meta events, which the loop below drops, so they must be worked into
    // the time stamps first.
    midiFile.convertTimestampTicksToSeconds();

    Performance performance;

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* event : *midiFile.getTrack(t))
            if (! event->message.isMetaEvent() && ! event->message.isSysEx())
            {
                // Written as a negated comparison so that a time stamp that is not a number is
                // refused as well.
                if (! (event->message.getTimeStamp() <= longestPerformanceSeconds))
                    throw ToolError("MIDI file plays for longer than a day: " + name);

                performance.midi.addEvent(event->message);
            }

    performance.midi.sort();
    return performance;
}

Performance demoPhrase()
{
    // Four bars at 96 beats per minute in D minor: pedalled seventh chords under a melody.
    constexpr double secondsPerBeat = 60.0 / 96.0;
    // One beat lasts 0.625 s, so the sixteen beats take ten seconds.
    const auto at = [](double beat) { return beat * secondsPerBeat; };

    Performance performance;
    auto& midi = performance.midi;

    const auto note = [&midi, &at](int pitch, double startBeat, double beats, int velocity)
    {
        // The cast selects the overload with velocities from 0 to 127; the float one expects 0 to
        // 1.
        midi.addEvent(juce::MidiMessage::noteOn(1, pitch, juce::uint8(velocity)), at(startBeat));
        midi.addEvent(juce::MidiMessage::noteOff(1, pitch), at(startBeat + beats));
    };

    const int chords[4][4] = { { 50, 53, 57, 60 }, { 46, 50, 53, 57 }, { 43, 46, 50, 53 }, { 45, 49, 52, 55 } };

    for (int bar = 0; bar < 4; ++bar)
    {
        const double start = bar * 4.0;

        // Pedal down just after the chord, up again just before the next bar.
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), at(start + 0.05));
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), at(start + 3.9));

        // The chord is slightly rolled: its notes start 0.02 beats (12.5 ms) apart, with
        // velocities 62, 68, 74 and 80 from the bottom up.
        for (int i = 0; i < 4; ++i)
            note(chords[bar][i], start + i * 0.02, 1.5, 62 + 6 * i);
    }

    const struct
    {
        int pitch;
        double beat, beats;
        int velocity;
    } melody[] = {
        { 74, 0.0, 1.5, 100 }, { 72, 1.5, 0.5, 70 },   { 69, 2.0, 1.0, 85 },  { 72, 3.0, 1.0, 76 },
        { 74, 4.0, 0.5, 96 },  { 77, 4.5, 0.5, 88 },   { 74, 5.0, 1.0, 104 }, { 70, 6.0, 2.0, 80 },
        { 67, 8.0, 0.75, 90 }, { 70, 8.75, 0.25, 64 }, { 74, 9.0, 1.0, 98 },  { 79, 10.0, 1.5, 112 },
        { 77, 11.5, 0.5, 72 }, { 76, 12.0, 1.0, 96 },  { 73, 13.0, 1.0, 84 }, { 74, 14.0, 2.0, 108 },
    };

    for (const auto& m : melody)
        note(m.pitch, m.beat, m.beats, m.velocity);

    midi.sort();
    // Links each note-on to its note-off, once the order is final.
    midi.updateMatchedPairs();

    // Open the filter over the first three bars and close it again in the last.
    performance.sweeps.push_back({ "Tone", { { 0.0, 0.25f }, { at(12.0), 0.8f }, { at(16.0), 0.4f } } });

    return performance;
}

} // namespace quillwave::render
