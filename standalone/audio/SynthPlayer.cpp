/*
 * Renders the processor into whatever outputs the device offers. A start sizes the scratch buffer
 * and prepares the processor; each callback then merges two MIDI sources into one buffer and
 * renders, and a stop releases the processor. Preparing, rendering and releasing hold the
 * processor's callback lock, so they never overlap.
 */
#include "SynthPlayer.h"

namespace quillwave::standalone
{
namespace
{
    constexpr int midiCapacityBytes = 16384;
}

SynthPlayer::SynthPlayer(juce::AudioProcessor& p, const CycleMidi& midi) : processor(p), jackMidi(midi)
{
    blockMidi.ensureSize(midiCapacityBytes);
}

void SynthPlayer::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    const auto sampleRate = device->getCurrentSampleRate();
    const auto blockSize = device->getCurrentBufferSizeSamples();

    // The collector needs the rate to turn arrival times into sample positions.
    collector.reset(sampleRate);
    stereo.setSize(numProcessorChannels, blockSize);

    const juce::ScopedLock lock(processor.getCallbackLock());
    processor.setPlayConfigDetails(0, numProcessorChannels, sampleRate, blockSize);
    processor.setNonRealtime(false);
    processor.prepareToPlay(sampleRate, blockSize);
}

void SynthPlayer::audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputChannelData, int numOutputChannels,
                                                   int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Counted before the early return below, so a silenced block still shows that the device is
    // asking.
    blocks.fetch_add(1, std::memory_order_relaxed);

    blockMidi.clear();
    collector.removeNextBlockOfMessages(blockMidi, numSamples);
    blockMidi.addEvents(jackMidi.events(), 0, numSamples, 0);

    // The synth writes two channels: the device's first two outputs when it has them.
    const bool direct = numOutputChannels >= numProcessorChannels;
    // The scratch buffer keeps its size from the start, as growing it would allocate on the audio
    // thread: prepared for 256 samples, a mono device asking for 512 gets silence.
    if (! direct && numSamples > stereo.getNumSamples())
    {
        for (int channel = 0; channel < numOutputChannels; ++channel)
            juce::FloatVectorOperations::clear(outputChannelData[channel], numSamples);
        return;
    }

    // Refers to the channels without copying, so direct rendering writes straight into the
    // device's memory.
    juce::AudioBuffer<float> block(direct ? outputChannelData : stereo.getArrayOfWritePointers(), numProcessorChannels, numSamples);
    {
        const juce::ScopedLock lock(processor.getCallbackLock());

        if (processor.isSuspended())
            block.clear();
        else
            processor.processBlock(block, blockMidi);
    }

    // With six outputs, channels 2 to 5 are silenced; a mono device hears the left channel only.
    if (direct)
        for (int channel = numProcessorChannels; channel < numOutputChannels; ++channel)
            juce::FloatVectorOperations::clear(outputChannelData[channel], numSamples);
    else if (numOutputChannels == 1)
        juce::FloatVectorOperations::copy(outputChannelData[0], stereo.getReadPointer(0), numSamples);
}

// Also when the device went away: the notes that were sounding end here, so that none is left
// hanging when it comes back.
void SynthPlayer::audioDeviceStopped()
{
    const juce::ScopedLock lock(processor.getCallbackLock());
    processor.releaseResources();
}

} // namespace quillwave::standalone
