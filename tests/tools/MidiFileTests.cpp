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

    ASSERT_EQ(performance.midi.getNumEvents(), 2);
    EXPECT_NEAR(performance.lastEventTime(), 5000 * 16.777215, 1e-6);
}

} // namespace quillwave::render
