// A Standard MIDI File as quillwave-render reads it, then cut into the blocks it hands the
// plug-in (no audio): every file is read or refused with a ToolError, and never crashes or hangs.
// A file that is read holds events in time order at finite times within the longest performance
// the tool renders; each event then reaches the plug-in once, in order, at its own sample within
// its block, and an event that hosts hand over as a parameter change starts its block.
#include "BlockSchedule.h"
#include "FuzzSupport.h"
#include "Performance.h"
#include "ToolError.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
using quillwave::fuzzing::check;

bool becomesAParameterChange(const juce::MidiMessage& m) { return m.isController() || m.isChannelPressure() || m.isPitchWheel(); }

// The first five bytes choose the command line's rate, block size and tail; the file follows.
constexpr std::size_t settingsBytes = 5;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < settingsBytes)
        return 0;

    const double rate = 8000.0 + double((data[0] << 8) | data[1]) / 65535.0 * (384000.0 - 8000.0);
    const int blockSize = 1 + ((data[2] << 8) | data[3]);
    const double tailSeconds = data[4];

    quillwave::render::Performance performance;
    try
    {
        juce::MemoryInputStream file(data + settingsBytes, size - settingsBytes, false);
        performance = quillwave::render::readMidi(file, "fuzz.mid");
    }
    catch (const quillwave::render::ToolError&)
    {
        return 0;
    }

    const auto& events = performance.events;
    const auto numEvents = int(events.size());
    for (int i = 0; i < numEvents; ++i)
    {
        const auto& time = events[std::size_t(i)].time;
        const double t = time.seconds();
        check(time.numerator >= 0 && time.denominator > 0, "an event's time is not a fraction of a positive denominator");
        check(std::isfinite(t) && t >= 0.0 && t <= double(quillwave::render::longestPerformanceSeconds), "an event's time is out of range");
        check(i == 0 || ! (time < events[std::size_t(i - 1)].time), "the events are out of order");

        // The exact rounding agrees with a long double's to within the one sample a half-way
        // time may fall either side of.
        const auto sample = time.sampleAt(rate);
        const long double approximate = (long double) (time.numerator) * (long double) (rate) / (long double) (time.denominator);
        check(std::fabs((long double) (sample) -approximate) <= 0.5L + 1e-6L * (1.0L + approximate), "an event's sample is not its time's");
    }

    // As the renderer goes with a fixed tail; stretches without events are stepped over in
    // whole blocks, which is where the renderer's blocks fall too.
    quillwave::render::BlockSchedule schedule(events, rate, blockSize);
    const std::int64_t end = schedule.lastEventSample() + std::llround(tailSeconds * rate);
    const auto sampleOf = [rate, &events](int i) { return events[std::size_t(i)].time.sampleAt(rate); };

    juce::MidiBuffer block;
    int handedOver = 0;
    std::int64_t position = 0;

    while (position < end)
    {
        const auto wholeEmptyBlocks = (std::min(schedule.nextEventSample(), end) - position) / blockSize;
        if (wholeEmptyBlocks > 0)
        {
            position += wholeEmptyBlocks * blockSize;
            continue;
        }

        const int length = schedule.nextBlock(position, end, block);
        check(length >= 1 && length <= blockSize && position + length <= end, "a block's length is out of range");

        for (const auto event : block)
        {
            check(handedOver < numEvents, "more events were handed over than the file holds");
            const auto index = handedOver++;
            const auto& expected = events[std::size_t(index)].message;
            check(event.numBytes == expected.getRawDataSize()
                      && std::memcmp(event.data, expected.getRawData(), std::size_t(event.numBytes)) == 0,
                  "an event was handed over out of order or changed");
            check(event.samplePosition >= 0 && event.samplePosition < length, "an event lies outside its block");
            check(position + event.samplePosition == std::max<std::int64_t>(position, sampleOf(index)),
                  "an event is not at its own sample");
            check(event.samplePosition == 0 || ! becomesAParameterChange(expected), "a parameter change does not start its block");
        }

        position += length;
    }

    for (int i = handedOver; i < numEvents; ++i)
        check(sampleOf(i) >= end, "an event before the end was not handed over");

    return 0;
}
