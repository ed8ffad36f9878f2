// A host's threads all at once: the audio thread processes blocks while other threads automate
// parameters and save and restore the state, and the message thread opens and closes editors.
// Run under ThreadSanitizer in CI; without it the test still checks that nothing breaks.
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace quillwave
{

TEST(Concurrency, AudioAutomationStateAndEditorsTogetherLeaveAStateThatRestores)
{
    ZuvavidizoPlugin plugin;
    plugin.prepareToPlay(48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, automations { 0 }, restores { 0 };

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            std::mt19937 random(1);

            while (! stop)
            {
                midi.clear();
                const auto note = juce::uint8(36 + random() % 60);
                const juce::uint8 on[] = { 0x90, note, 100 }, off[] = { 0x80, juce::uint8(36 + random() % 60), 0 };
                midi.addEvent(on, 3, int(random() % 256));
                midi.addEvent(off, 3, int(random() % 256));
                plugin.processBlock(buffer, midi);
                ++blocks;
            }
        });

    std::thread automation(
        [&]
        {
            std::mt19937 random(2);
            while (! stop)
            {
                const auto& spec = parameterTable[random() % parameterTable.size()];
                plugin.parameterState.getParameter(spec.id)->setValueNotifyingHost(float(random() % 1001) / 1000.0f);
                ++automations;
                std::this_thread::yield();
            }
        });

    std::thread state(
        [&]
        {
            while (! stop)
            {
                juce::MemoryBlock block;
                plugin.getStateInformation(block);
                plugin.setStateInformation(block.getData(), int(block.getSize()));
                ++restores;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int editors = 0;

    while (std::chrono::steady_clock::now() < end)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor { plugin.createEditor() };
        juce::MessageManager::getInstance()->runDispatchLoopUntil(15);
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        ++editors;
    }

    stop = true;
    audio.join();
    automation.join();
    state.join();

    EXPECT_GT(blocks.load(), 10);
    EXPECT_GT(automations.load(), 10);
    EXPECT_GT(restores.load(), 10);
    EXPECT_GT(editors, 10);

    juce::MemoryBlock finalState;
    plugin.getStateInformation(finalState);

    ZuvavidizoPlugin other;
    other.setStateInformation(finalState.getData(), int(finalState.getSize()));

    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        EXPECT_EQ(other.rawParameterValues[k]->load(), plugin.rawParameterValues[k]->load()) << parameterTable[k].id;

    juce::MemoryBlock again;
    other.getStateInformation(again);
    EXPECT_TRUE(again == finalState);
}

} // namespace quillwave
