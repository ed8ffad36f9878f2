// The LV2 plug-in's run() is the host's audio thread: it must not allocate, free or lock, whatever
// the block's length and whatever the block brings.
#include "AllocationCounter.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using quillwave::testing::countDuring;
using quillwave::testing::RealtimeCounts;

constexpr std::uint32_t longestBlock = 4096;

std::vector<lv2host::Plugin::TimedMidi> notesAndPedal(int round, std::uint32_t numFrames)
{
    std::vector<lv2host::Plugin::TimedMidi> midi;
    for (std::uint32_t i = 0; i < 48; ++i)
    {
        const auto status = std::uint8_t((i % 3 == 2 ? 0x80 : 0x90) | i % 16);
        midi.push_back({ i * numFrames / 48, { status, std::uint8_t(36 + (std::uint32_t(round) + i) % 40), 90 } });
    }
    midi.push_back({ numFrames / 2, { 0xB0, 64, 127 } });
    midi.push_back({ numFrames - 1, { 0xB0, 64, 0 } });
    // An atom sequence is in time order.
    std::stable_sort(midi.begin(), midi.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
    return midi;
}

class Lv2Realtime : public ::testing::Test
{
protected:
    RealtimeCounts run(std::uint32_t numFrames, const std::vector<lv2host::Plugin::TimedMidi>& midi = {})
    {
        plugin.prepareBlock(midi); // the host's own work, before the block
        return countDuring([&] { plugin.runPrepared(numFrames); });
    }

    lv2host::UridMap urids;
    const lv2host::Bundle bundle { QUILLWAVE_LV2_BUNDLE };
    lv2host::Plugin plugin { bundle, urids, 48000.0, longestBlock };
};
} // namespace

// Regression: a block longer than the one before reallocated the wrapper's buffer, and every block
// locked the processor's callback lock.
TEST_F(Lv2Realtime, RunNeitherAllocatesNorFreesNorLocksWithNotesPedalAndEveryBlockLength)
{
    for (int round = 0; round < 3; ++round)
        for (const std::uint32_t numFrames : { 512u, 64u, longestBlock, 1u, 333u })
        {
            SCOPED_TRACE(numFrames);
            for (const auto& counts : { run(numFrames, notesAndPedal(round, numFrames)), run(numFrames) })
            {
                EXPECT_EQ(counts.allocations, 0);
                EXPECT_EQ(counts.deallocations, 0);
                EXPECT_EQ(counts.locks, 0);
            }
        }
}

// A knob set by the host reaches the processor without the heap. (JUCE then tells the parameter's
// listeners, under the parameter's and the processor's listener locks: two uncontended locks in
// the block that changes a knob, which JUCE's parameters offer no way around.)
TEST_F(Lv2Realtime, AKnobSetByTheHostNeitherAllocatesNorFrees)
{
    ASSERT_FALSE(bundle.parameters.empty());
    int change = 0;
    for (const std::uint32_t numFrames : { 512u, 64u, longestBlock, 1u })
        for (const auto& [name, uri] : bundle.parameters)
        {
            SCOPED_TRACE(name);
            plugin.setParameter(uri, float(++change % 4) / 3.0f);
            const auto counts = run(numFrames, notesAndPedal(change, numFrames));
            EXPECT_EQ(counts.allocations, 0);
            EXPECT_EQ(counts.deallocations, 0);
        }
}
