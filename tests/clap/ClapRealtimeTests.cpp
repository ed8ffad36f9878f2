// The CLAP plug-in's process runs on the host's audio thread: with notes, MIDI and knobs moving
// inside the block, it must not allocate, free or lock.
#include "AllocationCounter.h"
#include "ClapHost.h"

#include <gtest/gtest.h>

namespace
{
using quillwave::testing::countDuring;

void fill(claphost::InputEvents& events, int round, std::uint32_t numFrames)
{
    events.clear();
    for (std::uint32_t i = 0; i < 48; ++i)
        events.addNote(i % 3 == 2 ? CLAP_EVENT_NOTE_OFF : CLAP_EVENT_NOTE_ON, i * numFrames / 48, std::int16_t(36 + (i + round) % 40), 0.7,
                       std::int16_t(i % 16));
    for (std::uint32_t k = 0; k < 6; ++k)
        events.addParameter((k + 1) * numFrames / 8, 3520 + k, double((round + k) % 4) / 3.0);
    events.addMidi(numFrames / 2, 0xB0, 64, 127);
    events.addMidi(numFrames - 1, 0xB0, 64, 0);
}
} // namespace

TEST(ClapRealtime, ProcessNeitherAllocatesNorFreesNorLocks)
{
    const claphost::Module module(QUILLWAVE_CLAP_MODULE);
    claphost::Instance instance(module, "com.kestrune.quillwave");
    ASSERT_TRUE(instance.activate(48000.0, 4096));

    // The host's buffers and events are made before the counting starts, as a host makes them.
    std::vector<float> left, right;
    claphost::InputEvents events;
    for (int round = 0; round < 4; ++round)
        for (const std::uint32_t numFrames : { 512u, 64u, 4096u, 1u })
        {
            SCOPED_TRACE(numFrames);
            fill(events, round, numFrames);
            instance.process(numFrames, events, left, right); // sizes the host's buffers
            fill(events, round + 1, numFrames);

            const auto counts = countDuring([&] { instance.processPrepared(numFrames, events); });
            EXPECT_EQ(counts.allocations, 0);
            EXPECT_EQ(counts.deallocations, 0);
            EXPECT_EQ(counts.locks, 0);
        }
}
