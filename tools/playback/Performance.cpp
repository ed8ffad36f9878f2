#include "Performance.h"

#include "ToolError.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quillwave::render
{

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

        if (seconds < t1)
            return v0 + (v1 - v0) * static_cast<float>((seconds - t0) / (t1 - t0));
    }

    return points.back().second;
}

double Performance::lastEventTime() const { return events.empty() ? 0.0 : events.back().time.seconds(); }

namespace
{
    using Wide = __int128;

    // Turns a tick into its exact time: through the tempo map with a division in ticks per
    // quarter note, or through SMPTE frames. Ticks are whole numbers (JUCE keeps them in
    // doubles, exactly while they are below 2^53; later ones lie far beyond a day anyway).
    class TickClock
    {
    public:
        TickClock(const juce::MidiFile& file, int division) : division(division)
        {
            if (division < 0)
                return;

            juce::MidiMessageSequence tempos;
            file.findAllTempoEvents(tempos); // from every track, in tick order
            std::int64_t tick = 0;
            Wide elapsed = 0;            // ticks times microseconds per quarter note
            std::int64_t tempo = 500000; // 120 beats a minute until the file says otherwise
            for (const auto* event : tempos)
            {
                const auto& message = event->message;
                const auto at = tickOf(message.getTimeStamp());
                if (message.getMetaEventLength() < 3 || at < 0)
                    continue; // no tempo in it, or beyond any playable tick

                elapsed += Wide(at - tick) * tempo;
                tick = at;
                const auto* bytes = message.getMetaEventData();
                tempo = std::int64_t(bytes[0]) << 16 | std::int64_t(bytes[1]) << 8 | std::int64_t(bytes[2]);
                changes.push_back({ tick, elapsed, tempo });
            }
        }

        // Beyond a day (or beyond any count of ticks): nothing.
        std::optional<ExactTime> timeOf(double ticks) const
        {
            const auto tick = tickOf(ticks);
            Wide numerator = 0, denominator = 1;

            if (division < 0)
            {
                const int framesPerSecond = -(division >> 8), ticksPerFrame = division & 0xFF;
                const bool dropFrame = framesPerSecond == 29;
                numerator = Wide(tick) * (dropFrame ? 1001 : 1);
                denominator = Wide(ticksPerFrame) * (dropFrame ? 30000 : framesPerSecond);
            }
            else
            {
                // The last tempo change at or before the tick (a later one at the same tick wins).
                auto change =
                    std::upper_bound(changes.begin(), changes.end(), tick, [](std::int64_t t, const TempoChange& c) { return t < c.tick; });
                const TempoChange from = change == changes.begin() ? TempoChange {} : *std::prev(change);
                numerator = from.elapsed + Wide(tick - from.tick) * from.tempo;
                denominator = Wide(division) * 1000000;
            }

            if (tick < 0 || numerator > Wide(longestPerformanceSeconds) * denominator)
                return std::nullopt;
            return ExactTime { std::int64_t(numerator), std::int64_t(denominator) };
        }

    private:
        struct TempoChange
        {
            std::int64_t tick = 0;
            Wide elapsed = 0;
            std::int64_t tempo = 500000;
        };

        static std::int64_t tickOf(double ticks)
        {
            return ticks >= 0.0 && ticks < 0x1p62 ? std::int64_t(ticks) : -1; // -1: never playable
        }

        int division;
        std::vector<TempoChange> changes;
    };
} // namespace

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
    // Read as written: JUCE is not asked to add note-offs of its own where a key is struck again.
    juce::MidiFile midiFile;
    if (! midiFile.readFrom(in, false))
        throw ToolError("not a Standard MIDI File: " + name);

    const int division = midiFile.getTimeFormat();
    if (division == 0 || (division < 0 && (division & 0xFF) == 0))
        throw ToolError("not a Standard MIDI File (its time division is zero): " + name);

    const TickClock clock(midiFile, division);
    Performance performance;

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* event : *midiFile.getTrack(t))
            if (! event->message.isMetaEvent() && ! event->message.isSysEx())
            {
                const auto time = clock.timeOf(event->message.getTimeStamp());
                if (! time.has_value())
                    throw ToolError("MIDI file plays for longer than a day: " + name);

                performance.events.push_back({ *time, event->message });
            }

    // Tracks one after another, then merged by time; at the same time, the file's order stands.
    std::stable_sort(performance.events.begin(), performance.events.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.time < b.time; });
    return performance;
}

Performance demoPhrase()
{
    // Four bars at 96 beats per minute in D minor: pedalled seventh chords under a melody.
    constexpr double secondsPerBeat = 60.0 / 96.0;
    const auto at = [](double beat) { return beat * secondsPerBeat; };

    // Every time in the phrase is a whole hundredth of a beat, which lasts 625/100000 s.
    const auto exactlyAt = [](double beat) { return ExactTime { std::llround(beat * 100.0) * 625, 100000 }; };

    Performance performance;
    auto& events = performance.events;
    const auto add = [&events, &exactlyAt](const juce::MidiMessage& message, double beat) {
        events.push_back({ exactlyAt(beat), message });
    };

    const auto note = [&add](int pitch, double startBeat, double beats, int velocity)
    {
        add(juce::MidiMessage::noteOn(1, pitch, juce::uint8(velocity)), startBeat);
        add(juce::MidiMessage::noteOff(1, pitch), startBeat + beats);
    };

    const int chords[4][4] = { { 50, 53, 57, 60 }, { 46, 50, 53, 57 }, { 43, 46, 50, 53 }, { 45, 49, 52, 55 } };

    for (int bar = 0; bar < 4; ++bar)
    {
        const double start = bar * 4.0;

        // Pedal down just after the chord, up again just before the next bar.
        add(juce::MidiMessage::controllerEvent(1, 64, 127), start + 0.05);
        add(juce::MidiMessage::controllerEvent(1, 64, 0), start + 3.9);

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

    std::stable_sort(events.begin(), events.end(), [](const TimedMessage& a, const TimedMessage& b) { return a.time < b.time; });

    // Open the filter over the first three bars and close it again in the last.
    performance.sweeps.push_back({ "Tone", { { 0.0, 0.25f }, { at(12.0), 0.8f }, { at(16.0), 0.4f } } });

    return performance;
}

} // namespace quillwave::render
