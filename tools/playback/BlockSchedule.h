#pragma once

#include "Performance.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace quillwave::render
{

// When each MIDI event reaches the plug-in: the performance cut into blocks of at most the block
// size, each event at its own sample within its block (its exact time at the rate, rounded half
// away from zero). Hosts hand controllers, pressure and pitch
// bend to VST3 plug-ins as parameter changes at the start of a block, so a new block starts at
// each of them.
class BlockSchedule
{
public:
    BlockSchedule(const std::vector<TimedMessage>& performed, double sampleRate, int blockSize);

    // The sample of the last event; 0 without events.
    std::int64_t lastEventSample() const noexcept { return events.empty() ? 0 : events.back().sample; }

    // The sample of the next event not yet handed over; the largest number once all are.
    std::int64_t nextEventSample() const noexcept
    {
        return nextEvent < events.size() ? events[nextEvent].sample : std::numeric_limits<std::int64_t>::max();
    }

    // The block that starts at `position` and ends by `end` (after `position`): fills `midi` with
    // its events, placed within it, and returns its length. Blocks are asked for in order.
    int nextBlock(std::int64_t position, std::int64_t end, juce::MidiBuffer& midi);

private:
    struct ScheduledMessage
    {
        std::int64_t sample;
        juce::MidiMessage message;
    };

    std::vector<ScheduledMessage> events;
    int blockSize;
    std::size_t nextEvent = 0;
};

} // namespace quillwave::render
