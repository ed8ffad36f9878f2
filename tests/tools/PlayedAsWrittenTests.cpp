// quillwave-render plays a MIDI file as it is written: every event of the file and no other, each
// at its exact sample. Each fixture is a small file of the test's own, written byte by byte; the
// tool's rendering through the VST3 must equal the reference model fed with the fixture's own
// events at the samples this file works out for itself, bit for bit.
#include "ReferenceProcessor.h"
#include "SameBits.h"
#include "ZuvavidizoPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// One event of a fixture: its tick and bytes, and the sample it must land on at the fixture's rate.
struct Event
{
    std::int64_t tick;
    std::vector<std::uint8_t> bytes;
};

struct Fixture
{
    const char* name;
    double rate;
    std::uint16_t division;
    // Tempo changes (tick, microseconds per quarter note) in the first track.
    std::vector<std::pair<std::int64_t, std::uint32_t>> tempi;
    std::vector<std::vector<Event>> tracks; // each in the file's order
};

std::vector<std::uint8_t> noteOn(int channel, int key, int velocity)
{
    return { std::uint8_t(0x90 | channel), std::uint8_t(key), std::uint8_t(velocity) };
}
std::vector<std::uint8_t> noteOff(int channel, int key) { return { std::uint8_t(0x80 | channel), std::uint8_t(key), 64 }; }

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

void putDelta(std::vector<std::uint8_t>& out, std::uint32_t delta)
{
    std::vector<std::uint8_t> groups { std::uint8_t(delta & 0x7F) };
    while ((delta >>= 7) != 0)
        groups.insert(groups.begin(), std::uint8_t(0x80 | (delta & 0x7F)));
    out.insert(out.end(), groups.begin(), groups.end());
}

// A format-1 file: the tempo map in a track of its own, then the fixture's tracks.
std::vector<std::uint8_t> fileOf(const Fixture& fixture)
{
    std::vector<std::vector<std::uint8_t>> chunks;

    std::vector<std::uint8_t> conductor;
    std::int64_t tick = 0;
    for (const auto& [at, tempo] : fixture.tempi)
    {
        putDelta(conductor, std::uint32_t(at - tick));
        conductor.insert(conductor.end(), { 0xFF, 0x51, 0x03 });
        putBigEndian(conductor, tempo, 3);
        tick = at;
    }
    chunks.push_back(conductor);

    for (const auto& track : fixture.tracks)
    {
        std::vector<std::uint8_t> bytes;
        tick = 0;
        for (const auto& event : track)
        {
            putDelta(bytes, std::uint32_t(event.tick - tick));
            bytes.insert(bytes.end(), event.bytes.begin(), event.bytes.end());
            tick = event.tick;
        }
        chunks.push_back(bytes);
    }

    std::vector<std::uint8_t> file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1 };
    putBigEndian(file, std::uint32_t(chunks.size()), 2);
    putBigEndian(file, fixture.division, 2);
    for (auto& chunk : chunks)
    {
        chunk.insert(chunk.end(), { 0x00, 0xFF, 0x2F, 0x00 });
        file.insert(file.end(), { 'M', 'T', 'r', 'k' });
        putBigEndian(file, std::uint32_t(chunk.size()), 4);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

// The sample of a tick, worked out in whole numbers: microseconds through the tempo map, then
// rate times microseconds over a million, rounded half up. (The fixtures' rates are whole.)
std::int64_t sampleOf(const Fixture& fixture, std::int64_t tick)
{
    std::int64_t from = 0, tempo = 500000, tickMicroseconds = 0; // ticks times microseconds per quarter
    for (const auto& [at, newTempo] : fixture.tempi)
        if (at <= tick)
        {
            tickMicroseconds += (at - from) * tempo;
            from = at;
            tempo = newTempo;
        }
    tickMicroseconds += (tick - from) * tempo;

    const auto numerator = tickMicroseconds * std::int64_t(fixture.rate);
    const auto denominator = std::int64_t(fixture.division) * 1000000;
    return (2 * numerator + denominator) / (2 * denominator);
}

// What a sequencer sends for the file: every channel message, tracks merged by time in file
// order, and within a track the file's order with a tick's note-offs before its note-ons.
std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> eventsOf(const Fixture& fixture)
{
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> events;
    for (const auto& track : fixture.tracks)
    {
        auto ordered = track;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Event& a, const Event& b)
                         { return a.tick < b.tick || (a.tick == b.tick && (a.bytes[0] & 0xF0) == 0x80 && (b.bytes[0] & 0xF0) == 0x90); });
        for (const auto& event : ordered)
            events.emplace_back(sampleOf(fixture, event.tick), event.bytes);
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return events;
}

// The reference model at the plug-in's defaults, fed those events at their samples.
juce::AudioBuffer<float> referenceRendering(const Fixture& fixture, int numSamples)
{
    quillwave::ZuvavidizoPlugin plugin;
    constexpr int blockSize = 512;
    plugin.prepareToPlay(fixture.rate, blockSize);
    juce::AudioBuffer<float> out(2, numSamples), block(2, blockSize);
    juce::MidiBuffer midi;
    const auto events = eventsOf(fixture);
    auto next = events.begin();

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int length = std::min(blockSize, numSamples - start);
        midi.clear();
        for (; next != events.end() && next->first < start + length; ++next)
            midi.addEvent(next->second.data(), int(next->second.size()), int(next->first - start));
        block.setSize(2, length, false, false, true);
        quillwave::reference::processBlock(plugin, block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom(ch, start, block, ch, 0, length);
    }
    return out;
}

juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader { wav.createReaderFor(file.createInputStream().release(), true) };
    juce::AudioBuffer<float> samples;
    if (reader != nullptr)
    {
        samples.setSize(int(reader->numChannels), int(reader->lengthInSamples));
        reader->read(&samples, 0, int(reader->lengthInSamples), 0, true, true);
    }
    return samples;
}

// A beat of 24 ticks then ticks of 1 / (2 * rate) seconds: every odd tick after the first beat
// lies exactly on a half sample.
Fixture halfSamples(const char* name, double rate, std::uint16_t division, std::uint32_t halfSampleTempo)
{
    Fixture f { name, rate, division, { { 0, 500000 }, { 24, halfSampleTempo } }, {} };
    std::vector<Event> track;
    for (int i = 0; i < 12; ++i)
    {
        const std::int64_t tick = 24 + 16 * std::int64_t(division) * i + 1 + 2 * (i % 3); // odd, a different phase each time
        track.push_back({ tick, noteOn(0, 48 + i, 90) });
        track.push_back({ tick + 24 * std::int64_t(division), noteOff(0, 48 + i) }); // odd too
    }
    std::stable_sort(track.begin(), track.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    f.tracks.push_back(track);
    return f;
}

std::vector<Fixture> fixtures()
{
    std::vector<Fixture> all;
    all.push_back({ "a key struck twice at one tick, as in a doubled chord note",
                    48000.0,
                    480,
                    { { 0, 500000 } },
                    { { { 0, noteOn(0, 60, 100) },
                        { 0, noteOn(0, 60, 80) },
                        { 0, noteOn(0, 64, 90) },
                        { 480, noteOff(0, 60) },
                        { 960, noteOff(0, 60) },
                        { 960, noteOff(0, 64) } } } });
    all.push_back({ "a key struck again while it sounds, as in a legato line",
                    48000.0,
                    480,
                    { { 0, 500000 } },
                    // At tick 480 the file has the note-on first: the note-off is played first.
                    { { { 0, noteOn(0, 60, 100) },
                        { 240, noteOn(0, 60, 70) },
                        { 480, noteOn(0, 60, 50) },
                        { 480, noteOff(0, 60) },
                        { 720, noteOff(0, 60) },
                        { 960, noteOff(0, 60) } } } });
    all.push_back({ "the same key in two tracks",
                    44100.0,
                    480,
                    { { 0, 600000 } },
                    { { { 0, noteOn(0, 55, 100) }, { 600, noteOff(0, 55) } }, { { 300, noteOn(0, 55, 60) }, { 900, noteOff(0, 55) } } } });

    // Kick and hats on channel 10, each hit's note-off only after the next hit of its key.
    std::vector<Event> drums;
    for (int hit = 0; hit < 8; ++hit)
    {
        drums.push_back({ 120 * hit, noteOn(9, hit % 2 == 0 ? 36 : 42, 100 - 5 * hit) });
        drums.push_back({ 120 * hit + 300, noteOff(9, hit % 2 == 0 ? 36 : 42) });
    }
    std::stable_sort(drums.begin(), drums.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    all.push_back({ "a drum pattern with hits repeated before their note-offs", 48000.0, 480, { { 0, 500000 } }, { drums } });

    // Ticks of 1 / (2 * rate) s: the tempo is division * 10^6 / (2 * rate) microseconds.
    all.push_back(halfSamples("half samples at 44.1 kHz", 44100.0, 441, 5000));
    all.push_back(halfSamples("half samples at 48 kHz", 48000.0, 96, 1000));
    all.push_back(halfSamples("half samples at 96 kHz", 96000.0, 192, 1000));
    return all;
}
// The tool's command line; in a cross-built tree, through the emulator that runs the tool.
juce::StringArray renderCommand(const juce::StringArray& arguments)
{
    juce::StringArray command;
#ifdef QUILLWAVE_TOOL_EMULATOR
    command.addTokens(QUILLWAVE_TOOL_EMULATOR, " ", "");
#endif
    command.add(QUILLWAVE_RENDER_TOOL);
    command.addArray(arguments);
    return command;
}
} // namespace

TEST(PlayedAsWritten, EachFixtureSoundsAsItsOwnEventsAtTheirExactSamples)
{
    const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quillwave-as-written-" + juce::Uuid().toString());
    ASSERT_TRUE(folder.createDirectory());

    for (const auto& fixture : fixtures())
    {
        SCOPED_TRACE(fixture.name);
        const auto bytes = fileOf(fixture);
        const auto midi = folder.getChildFile("fixture.mid"), wav = folder.getChildFile("fixture.wav");
        ASSERT_TRUE(midi.replaceWithData(bytes.data(), bytes.size()));
        wav.deleteFile();

        juce::ChildProcess tool;
        ASSERT_TRUE(tool.start(renderCommand(
            { midi.getFullPathName(), "-o", wav.getFullPathName(), "--rate", juce::String(int(fixture.rate)), "--tail", "0.3" })));
        const auto output = tool.readAllProcessOutput();
        ASSERT_TRUE(tool.waitForProcessToFinish(600000)) << "hung";
        ASSERT_EQ(tool.getExitCode(), 0u) << output;

        const auto rendered = readWav(wav);
        ASSERT_GT(rendered.getNumSamples(), 0);
        const auto expected = referenceRendering(fixture, rendered.getNumSamples());

        int differing = 0, first = -1;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                if (! quillwave::sameBits(rendered.getSample(ch, i), expected.getSample(ch, i)))
                {
                    ++differing;
                    first = first < 0 ? i : std::min(first, i);
                }
        EXPECT_EQ(differing, 0) << "of " << 2 * rendered.getNumSamples() << " samples, the first at " << first;
        EXPECT_GT(expected.getMagnitude(0, expected.getNumSamples()), 0.01f);
    }

    folder.deleteRecursively();
}
