// processBlock runs on the host's audio thread: it must not allocate, free or lock.
#include "AllocationCounter.h"
#include "PluginTestSupport.h"
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace quillwave
{
using testing::countDuring;

namespace
{
    using testing::addMessage;

    // One kind of block: its length in samples and a function that adds its events, given that
    // length so that positions can follow it.
    struct Scenario
    {
        const char* name;
        int blockSize;
        void (*fill)(juce::MidiBuffer&, int blockSize);
    };

    const Scenario scenarios[] = {
        { "note storm", 512,
          [](juce::MidiBuffer& midi, int n)
          {
              // With n = 512 the note-ons fall every 8 samples, from 0 to 504, on keys 36 to 99.
              for (int i = 0; i < 64; ++i)
                  addMessage(midi, i * n / 64, 0x90 | (i % 16), 36 + i, 1 + i);
              // The note-offs come every 4 samples from 256 to 508, each after its own note-on:
              // key 99 starts at 504 and ends at 508.
              for (int i = 0; i < 64; ++i)
                  addMessage(midi, n / 2 + i * n / 128, 0x80 | (i % 16), 36 + i, 0);
          } },
        { "stealing held notes", 256,
          [](juce::MidiBuffer& midi, int)
          {
              // None of these notes is released, so they pile up until new ones have to take over
              // sounding voices.
              for (int i = 0; i < 24; ++i)
                  addMessage(midi, i * 3, 0x90, 40 + i, 100);
          } },
        { "pedal and channel-mode controllers", 512,
          [](juce::MidiBuffer& midi, int)
          {
              // Pedal down and ten notes, then all notes off (123), reset all controllers (121),
              // all sound off (120) and pedal up.
              addMessage(midi, 0, 0xB0, 64, 127);
              for (int i = 0; i < 10; ++i)
                  addMessage(midi, 1 + i, 0x90, 60 + i, 90);
              addMessage(midi, 50, 0xB0, 123, 0);
              addMessage(midi, 100, 0xB0, 121, 0);
              addMessage(midi, 150, 0xB0, 120, 0);
              addMessage(midi, 200, 0xB0, 64, 0);
          } },
        { "events outside the block", 64,
          [](juce::MidiBuffer& midi, int n)
          {
              addMessage(midi, -3, 0x90, 60, 100);
              addMessage(midi, n + 10, 0x90, 62, 100);
          } },
        { "empty block with events", 0, [](juce::MidiBuffer& midi, int) { addMessage(midi, 0, 0x90, 60, 100); } },
        { "long block", 8192, [](juce::MidiBuffer& midi, int) { addMessage(midi, 4000, 0x90, 70, 127); } },
    };
} // namespace

// Shows that the counters move when there is something to count; without that, the zeros expected
// in the next test would prove nothing.
TEST(Realtime, TheCounterSeesAllocationsAndLocks)
{
    std::mutex mutex;
    const auto counts = countDuring(
        [&]
        {
            const std::vector<int> allocated(100);
            const std::lock_guard<std::mutex> lock(mutex);
            static_cast<void>(allocated);
        });

    EXPECT_GE(counts.allocations, 1);
    EXPECT_GE(counts.deallocations, 1);
    EXPECT_GE(counts.locks, 1);
}

TEST(Realtime, ProcessBlockNeitherAllocatesNorFreesNorLocks)
{
    ZuvavidizoPlugin plugin;
    // 8192 is the longest block of the scenarios, so none exceeds what was announced here.
    plugin.prepareToPlay(48000.0, 8192);
    juce::AudioBuffer<float> buffer(2, 8192);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);

    // The plugin is not reset between rounds, and the parameter values shift: the one at index 2
    // gets 2/3, then 1, then 0.
    for (int round = 0; round < 3; ++round)
    {
        for (const auto& scenario : scenarios)
        {
            SCOPED_TRACE(scenario.name);

            // What the host does between blocks: automate, and queue the block's events.
            for (std::size_t k = 0; k < parameterTable.size(); ++k)
                plugin.parameterState.getParameter(parameterTable[k].id)->setValueNotifyingHost(float((round + k) % 4) / 3.0f);
            // The last argument makes JUCE keep the memory it has, and the 8192 samples allocated
            // above are enough for each scenario.
            buffer.setSize(2, scenario.blockSize, false, false, true);
            scenario.fill(midi, scenario.blockSize);

            // Only processBlock is counted; setting parameters and filling the MIDI buffer may
            // allocate.
            const auto counts = countDuring([&] { plugin.processBlock(buffer, midi); });

            EXPECT_EQ(counts.allocations, 0);
            EXPECT_EQ(counts.deallocations, 0);
            EXPECT_EQ(counts.locks, 0);
        }
    }
}

} // namespace quillwave
