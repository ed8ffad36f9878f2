#pragma once

#include "Parameters.h"
#include "SynthEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace quillwave
{

// The audio processor behind each instance of the plug-in. Everything it does is a constant
// answer to the host or a forward to the parameters, the engine or the editor.
class ZuvavidizoPlugin final : public juce::AudioProcessor
{
public:
    ZuvavidizoPlugin();
    ~ZuvavidizoPlugin() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Nothing in the plug-in suspends processing or holds the callback lock, so its CLAP and LV2
    // wrappers run blocks without taking the lock. Hidden here, so that code of ours cannot start
    // to; a host of the processor may still use them through juce::AudioProcessor, as the app does.
    void suspendProcessing(bool) = delete;
    const juce::CriticalSection& getCallbackLock() const = delete;

    juce::AudioProcessorValueTreeState parameterState;
    SynthEngine engine;

    // The parameters' current values in table order; filled once by the constructor.
    std::array<std::atomic<float>*, parameterTable.size()> rawParameterValues {};

    // The parameters themselves, in table order, which the block reads: a wrapper may set one
    // on the audio thread and tell its listeners (and with them the values above) later, from
    // the main thread, as the CLAP wrapper does with a host's automation.
    std::array<juce::AudioParameterFloat*, parameterTable.size()> parameters {};

private:
    void snapshotParameters() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZuvavidizoPlugin)
};

} // namespace quillwave
