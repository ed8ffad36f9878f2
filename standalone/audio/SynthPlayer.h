#pragma once

#include "CycleMidi.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace quillwave::standalone
{

// Plays the processor on the audio device. MIDI from the ALSA inputs and from the on-screen
// keyboard arrives through the collector, which places each event in the block by its arrival
// time; MIDI from the JACK port arrives through the CycleMidi at its exact frame.
class SynthPlayer final : public juce::AudioIODeviceCallback
{
public:
    SynthPlayer(juce::AudioProcessor& processor, const CycleMidi& jackMidi);

    // Register it with the MIDI inputs and the keyboard state.
    juce::MidiMessageCollector& midiCollector() noexcept { return collector; }

    // How many blocks the device has asked for so far: a device that should play but stops
    // asking has gone silent.
    std::uint64_t blocksPlayed() const noexcept { return blocks.load(std::memory_order_relaxed); }

    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
                                          int numOutputChannels, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override;

private:
    static constexpr int numProcessorChannels = 2; // the synth's stereo output

    juce::AudioProcessor& processor;
    const CycleMidi& jackMidi;
    juce::MidiMessageCollector collector;
    juce::MidiBuffer blockMidi;
    juce::AudioBuffer<float> stereo; // for devices with fewer than two outputs
    std::atomic<std::uint64_t> blocks { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SynthPlayer)
};

} // namespace quillwave::standalone
