// How quillwave-render reads a MIDI file, from bytes: timing it cannot play is refused with one
// line, as the fuzz target for MIDI files found it.
#include "Performance.h"
#include "ToolError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillwave::render
{
namespace
{
    void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
    {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            out.push_back(std::uint8_t(value >> shift));
    }

    // A format-0 file: a tempo, then one note that starts at once and ends `ticks` later.
    std::vector<std::uint8_t> oneNote(std::uint16_t division, std::uint32_t microsecondsPerQuarter, std::uint32_t ticks)
    {
        std::vector<std::uint8_t> events { 0x00, 0xFF, 0x51, 0x03 };
        putBigEndian(events, microsecondsPerQuarter, 3);
        events.insert(events.end(), { 0x00, 0x90, 60, 100 });
        for (int shift = 21; shift > 0; shift -= 7) // the delta time as four bytes of seven bits
            events.push_back(std::uint8_t(0x80 | ((ticks >> shift) & 0x7F)));
        events.insert(events.end(), { std::uint8_t(ticks & 0x7F), 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00 });

        std::vector<std::uint8_t> file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1 };
        putBigEndian(file, division, 2);
        file.insert(file.end(), { 'M', 'T', 'r', 'k' });
        putBigEndian(file, std::uint32_t(events.size()), 4);
        file.insert(file.end(), events.begin(), events.end());
        return file;
    }

    Performance read(const std::vector<std::uint8_t>& file)
    {
        juce::MemoryInputStream in(file.data(), file.size(), false);
        return readMidi(in, "song.mid");
    }

    constexpr std::uint32_t slowestTempo = 0xFFFFFF; // microseconds per quarter note
} // namespace

TEST(MidiFileReading, RefusesTimingThatCannotBePlayedWithOneLine)
{
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;
    } cases[] = {
        // Regression: JUCE divides by the time division, so every event fell at no time at all.
        { "zero ticks per quarter note", oneNote(0, 500000, 480), "time division is zero" },
        // Regression: the same through SMPTE timing with no ticks per frame.
        { "SMPTE frames without ticks", oneNote(std::uint16_t(-25 * 256), 500000, 480), "time division is zero" },
        // Regression: a note-off 143 years on overflowed the renderer's sample count.
        { "a note that ends 143 years on", oneNote(1, slowestTempo, 0x0FFFFFFF), "longer than a day" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            read(c.file);
            ADD_FAILURE() << "read";
        }
        catch (const ToolError& error)
        {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_NE(message.find("song.mid"), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

TEST(MidiFileReading, PlaysAFileThatEndsWithinADay)
{
    const auto performance = read(oneNote(1, slowestTempo, 5000)); // 5000 quarter notes of 16.8 s

    ASSERT_EQ(performance.events.size(), 2u);
    EXPECT_NEAR(performance.lastEventTime(), 5000 * 16.777215, 1e-6);
}

} // namespace quillwave::render

namespace quillwave::render
{

TEST(MidiFileReading, KeepsAKeyStruckAgainAsWrittenAndTimesEachEventExactly)
{
    // At 96 ticks per quarter and 1000 microseconds per quarter, a tick is 1/96000 s: at 48 kHz
    // the note-on falls on sample 0 and the two later events on half samples, rounded up.
    std::vector<std::uint8_t> events { 0x00, 0xFF, 0x51, 0x03, 0x00, 0x03, 0xE8,     // tempo 1000
                                       0x00, 0x90, 60,   100,  0x00, 0x90, 60,   80, // the key twice on one tick
                                       0x01, 0x80, 60,   0,    0x02, 0x80, 60,   0,  0x00, 0xFF, 0x2F, 0x00 };
    std::vector<std::uint8_t> file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k' };
    putBigEndian(file, std::uint32_t(events.size()), 4);
    file.insert(file.end(), events.begin(), events.end());

    const auto performance = read(file);
    ASSERT_EQ(performance.events.size(), 4u) << "no note-off added between the two note-ons";
    EXPECT_TRUE(performance.events[1].message.isNoteOn());

    const std::int64_t samplesAt48k[] = { 0, 0, 1, 2 }, samplesAt44k1[] = { 0, 0, 0, 1 }; // 1.5 -> 2; 0.459..., 1.378... -> 0, 1
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(performance.events[i].time.sampleAt(48000.0), samplesAt48k[i]) << i;
        EXPECT_EQ(performance.events[i].time.sampleAt(44100.0), samplesAt44k1[i]) << i;
    }
}

TEST(ExactTime, RoundsHalfSamplesAwayFromZeroAtAnyRate)
{
    const struct
    {
        ExactTime time;
        double rate;
        std::int64_t sample;
    } cases[] = {
        { { 1, 96000 }, 48000.0, 1 },                                               // exactly half a sample
        { { 3, 96000 }, 48000.0, 2 },                                               // 1.5
        { { 1, 96001 }, 48000.0, 0 },                                               // a hair below half
        { { 1, 88200 }, 44100.0, 1 },                                               // half at 44.1 kHz
        { { 5, 4 }, 44100.5, 55126 },                                               // 55125.625 at a fractional rate
        { { 1, 16001 }, 8000.5, 1 },                                                // exactly half at a fractional rate
        { { 86400LL * 32767000000LL, 32767000000LL }, 384000.0, 86400LL * 384000 }, // a whole day, the widest fraction
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.time.sampleAt(c.rate), c.sample) << c.time.numerator << "/" << c.time.denominator << " at " << c.rate;
}

TEST(MidiFileReading, TimesSmpteFramesExactlyWithDropFrameAtItsTrueRate)
{
    // 25 frames of 40 ticks: a tick is 1/1000 s; -29 (30 drop-frame) runs 30000/1001 frames a second.
    for (const auto& [frames, samplesFor480Ticks] : { std::pair { 25, std::int64_t(23040) }, std::pair { 29, std::int64_t(19219) } })
    {
        SCOPED_TRACE(frames);
        const auto performance = read(oneNote(std::uint16_t(std::uint16_t(-frames * 256) | 40), 500000, 480));
        ASSERT_EQ(performance.events.size(), 2u);
        EXPECT_EQ(performance.events[1].time.sampleAt(48000.0), samplesFor480Ticks);
    }
}

} // namespace quillwave::render
