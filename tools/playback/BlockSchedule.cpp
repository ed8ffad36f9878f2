/*
 * Rounds a performance to sample positions once, then deals it out block by block through a cursor
 * that moves only forward, so positions must rise from call to call.
 */
#include "BlockSchedule.h"

#include <algorithm>

namespace quillwave::render
{
namespace
{
    bool becomesAParameterChange(const juce::MidiMessage& m) { return m.isController() || m.isChannelPressure() || m.isPitchWheel(); }
} // namespace

BlockSchedule::BlockSchedule(const std::vector<TimedMessage>& performed, double sampleRate, int size) : blockSize(size)
{
    events.reserve(performed.size());
    for (const auto& event : performed)
        events.push_back({ event.time.sampleAt(sampleRate), event.message });
}

int BlockSchedule::nextBlock(std::int64_t position, std::int64_t end, juce::MidiBuffer& midi)
{
    auto numSamples = static_cast<int>(std::min<std::int64_t>(blockSize, end - position));

    // With 512-sample blocks from position 0, a note at 100 and a controller at 200 give a block
    // of 200; the next block starts on the controller, and the strict > keeps it from cutting an
    // empty one.
    for (auto i = nextEvent; i < events.size() && events[i].sample < position + numSamples; ++i)
        if (events[i].sample > position && becomesAParameterChange(events[i].message))
        {
            numSamples = static_cast<int>(events[i].sample - position);
            break;
        }

    midi.clear();
    for (; nextEvent < events.size() && events[nextEvent].sample < position + numSamples; ++nextEvent)
        midi.addEvent(events[nextEvent].message, static_cast<int>(std::max<std::int64_t>(0, events[nextEvent].sample - position)));

    return numSamples;
}

} // namespace quillwave::render
