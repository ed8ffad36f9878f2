// A host's threads all at once: the audio thread processes blocks while other threads automate
// parameters and save and restore the state, and the message thread opens and closes editors.
// Run under ThreadSanitizer in CI; without it the test still checks that nothing breaks.
#include "PluginTestSupport.h"
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace quillwave
{

namespace
{
    // The test does a fixed amount of work, whatever the machine's speed: the message thread
    // opens and closes this many editors, and each other thread goes on until it has done its
    // minimum and the editors are done.
    constexpr int editorsToOpen = 20;
    constexpr long minimumBlocks = 200, minimumAutomations = 200, minimumRestores = 20;

    // Only a guard against a hang: a normal run takes a second or two, under ThreadSanitizer
    // on a busy machine some more.
    constexpr auto hangGuard = std::chrono::seconds(60);

    // Each knob move posts a message for the message thread; unpaced, the automation thread
    // floods its queue and the editors wait behind the flood.
    constexpr auto automationPace = std::chrono::microseconds(200);
} // namespace

TEST(Concurrency, AudioAutomationStateAndEditorsTogetherLeaveAStateThatRestores)
{
    ZuvavidizoPlugin plugin;
    plugin.prepareToPlay(48000.0, 256);
    const auto deadline = std::chrono::steady_clock::now() + hangGuard;
    std::atomic<bool> editorsDone { false }, hung { false };
    std::atomic<long> blocks { 0 }, automations { 0 }, restores { 0 };

    // A worker goes on until the editors are done and it has done its minimum, or the guard ends it.
    const auto keepGoing = [&](const std::atomic<long>& count, long minimum)
    {
        if (std::chrono::steady_clock::now() > deadline)
            hung = true;
        return ! hung && ! (editorsDone && count >= minimum);
    };

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            std::mt19937 random(1);

            while (keepGoing(blocks, minimumBlocks))
            {
                midi.clear();
                const auto on = testing::noteOnMessage(36 + int(random() % 60));
                const auto off = testing::noteOffMessage(36 + int(random() % 60));
                testing::addMessage(midi, int(random() % 256), on);
                testing::addMessage(midi, int(random() % 256), off);
                plugin.processBlock(buffer, midi);
                ++blocks;
            }
        });

    std::thread automation(
        [&]
        {
            std::mt19937 random(2);
            while (keepGoing(automations, minimumAutomations))
            {
                const auto& spec = parameterTable[random() % parameterTable.size()];
                plugin.parameterState.getParameter(spec.id)->setValueNotifyingHost(float(random() % 1001) / 1000.0f);
                ++automations;
                std::this_thread::sleep_for(automationPace);
            }
        });

    std::thread state(
        [&]
        {
            while (keepGoing(restores, minimumRestores))
            {
                const auto block = testing::saveState(plugin);
                plugin.setStateInformation(block.getData(), int(block.getSize()));
                ++restores;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

    int editors = 0;
    for (; editors < editorsToOpen && std::chrono::steady_clock::now() < deadline; ++editors)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor { plugin.createEditor() };
        juce::MessageManager::getInstance()->runDispatchLoopUntil(15);
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    editorsDone = true;

    // The message thread keeps serving the posted messages while the others finish.
    while (! (blocks >= minimumBlocks && automations >= minimumAutomations && restores >= minimumRestores) && ! hung)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        if (std::chrono::steady_clock::now() > deadline)
            hung = true;
    }

    audio.join();
    automation.join();
    state.join();

    ASSERT_FALSE(hung || editors < editorsToOpen) << "hung: after " << hangGuard.count() << " s, " << editors << " editors, " << blocks
                                                  << " blocks, " << automations << " automations, " << restores << " restores";

    const auto finalState = testing::saveState(plugin);

    ZuvavidizoPlugin other;
    other.setStateInformation(finalState.getData(), int(finalState.getSize()));

    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        EXPECT_EQ(other.rawParameterValues[k]->load(), plugin.rawParameterValues[k]->load()) << parameterTable[k].id;

    EXPECT_TRUE(testing::saveState(other) == finalState);
}

namespace
{
    // At 48 kHz this is 150 * 256 = 38400 frames, or 0.8 seconds, so one instance yields 76800
    // floats over its two channels.
    constexpr int sessionBlocks = 150, sessionBlockSize = 256;

    // What one instance plays in a session: its own notes, pedal and knob moves, block by block.
    struct Session
    {
        // The seed fixes the whole performance. Two sessions with the same seed give the same
        // blocks as long as fillBlock is called equally often, which is what makes the two
        // renderings comparable.
        explicit Session(int seed) : random(std::uint32_t(seed)) {}

        void fillBlock(ZuvavidizoPlugin& plugin, juce::MidiBuffer& midi)
        {
            // One value in eight moves per block on average. The store goes straight to the raw
            // value and notifies no listener, so this can run on the audio thread.
            for (auto* value : plugin.rawParameterValues)
                if (random() % 8 == 0)
                    value->store(float(random() % 1001) / 1000.0f); // the host's automation

            midi.clear();
            for (int e = int(random() % 4); e > 0; --e)
            {
                // A third of the events are note-offs. The channel fills the low four bits of the
                // status byte: 0x90 | 1 is 0x91, a note-on for the second channel. Velocity starts
                // at 1 because MIDI reads a note-on with velocity 0 as a note-off.
                const int kind = random() % 3 == 0 ? 0x80 : 0x90;
                const int channel = int(random() % 2);
                const int note = 36 + int(random() % 60);
                const int velocity = 1 + int(random() % 127);
                testing::addMessage(midi, int(random() % sessionBlockSize), kind | channel, note, velocity);
            }
            if (random() % 20 == 0)
            {
                const auto pedal = testing::controllerMessage(64, int(random() % 128));
                testing::addMessage(midi, int(random() % sessionBlockSize), pedal);
            }
        }

        std::mt19937 random;
    };

    std::vector<float> playAlone(int seed)
    {
        ZuvavidizoPlugin plugin;
        plugin.prepareToPlay(48000.0, sessionBlockSize);
        juce::AudioBuffer<float> buffer(2, sessionBlockSize);
        juce::MidiBuffer midi;
        Session session(seed);
        std::vector<float> out;

        for (int block = 0; block < sessionBlocks; ++block)
        {
            session.fillBlock(plugin, midi);
            plugin.processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + sessionBlockSize);
            out.insert(out.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + sessionBlockSize);
        }

        return out;
    }
} // namespace

TEST(Concurrency, SixteenInstancesOnTwoAudioThreadsEachSoundAsTheyDoAlone)
{
    // Instances share nothing but the renderer's code and tables: a host may run them on
    // several audio threads while it creates and deletes others on the message thread.
    constexpr int numInstances = 16;
    std::vector<std::vector<float>> alone;
    alone.reserve(numInstances);
    for (int i = 0; i < numInstances; ++i)
        alone.push_back(playAlone(i));

    std::vector<std::unique_ptr<ZuvavidizoPlugin>> plugins;
    std::vector<std::vector<float>> together(numInstances);
    for (int i = 0; i < numInstances; ++i)
    {
        plugins.push_back(std::make_unique<ZuvavidizoPlugin>());
        plugins.back()->prepareToPlay(48000.0, sessionBlockSize);
    }

    // Halfway through their sessions the audio threads wait until the message thread has made
    // a few instances, so that creating and deleting them overlaps the playing on any machine.
    constexpr int instancesMadeMeanwhile = 3;
    std::atomic<int> running { 2 }, created { 0 };
    const auto deadline = std::chrono::steady_clock::now() + hangGuard;
    const auto audioThread = [&](int first)
    {
        juce::AudioBuffer<float> buffer(2, sessionBlockSize);
        juce::MidiBuffer midi;
        std::vector<Session> sessions;
        for (int i = first; i < numInstances; i += 2)
            sessions.emplace_back(i);

        for (int block = 0; block < sessionBlocks; ++block)
        {
            if (block == sessionBlocks / 2)
                while (created < instancesMadeMeanwhile && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();

            for (int i = first, s = 0; i < numInstances; i += 2, ++s)
            {
                sessions[std::size_t(s)].fillBlock(*plugins[std::size_t(i)], midi);
                plugins[std::size_t(i)]->processBlock(buffer, midi);
                auto& out = together[std::size_t(i)];
                out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + sessionBlockSize);
                out.insert(out.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + sessionBlockSize);
            }
        }

        --running;
    };

    std::thread first(audioThread, 0), second(audioThread, 1);

    while (running > 0)
    {
        ZuvavidizoPlugin other;
        other.prepareToPlay(44100.0, 128);
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 0);
        other.processBlock(buffer, midi);
        ++created;
    }

    first.join();
    second.join();
    EXPECT_GE(created, instancesMadeMeanwhile) << "hung: the message thread made only " << created << " instances in " << hangGuard.count()
                                               << " s";

    for (int i = 0; i < numInstances; ++i)
    {
        ASSERT_EQ(together[std::size_t(i)].size(), alone[std::size_t(i)].size());
        EXPECT_TRUE(std::memcmp(together[std::size_t(i)].data(), alone[std::size_t(i)].data(), alone[std::size_t(i)].size() * sizeof(float))
                    == 0)
            << "instance " << i;
    }
}

} // namespace quillwave
