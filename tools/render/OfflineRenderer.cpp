/*
 * Drives the plug-in block by block from sample 0: each block gets its scheduled MIDI and the
 * current sweep values, and its output goes to the writer. The end is worked out again as the
 * output arrives: a given tail fixes it, otherwise the last loud sample seen so far moves it, up
 * to a hard limit. The plug-in must already be prepared for the same sample rate and block size.
 */
#include "OfflineRenderer.h"

#include "BlockSchedule.h"

#include <cmath>
#include <vector>

namespace quillwave::render
{
namespace
{
    constexpr float silenceThreshold = 1.0e-6f; // -120 dBFS
    constexpr double quietTimeBeforeCut = 0.1;

    // LV2 has no way for a plug-in to tell its tail, so JUCE's LV2 hosting reports none: then
    // the rendering goes on until the output is silent, for at most this long.
    constexpr double unknownTailSeconds = 30.0;

    std::int64_t toSamples(double seconds, double sampleRate) { return std::llround(seconds * sampleRate); }
} // namespace

OfflineRenderer::OfflineRenderer(juce::AudioPluginInstance& instance, double rate, int size, ParameterLookup lookup)
    : plugin(instance), sampleRate(rate), blockSize(size), findParameter(std::move(lookup))
{
}

std::int64_t OfflineRenderer::render(const Performance& performance, std::optional<double> tailSeconds, juce::AudioFormatWriter& writer,
                                     ProgressBar& progress)
{
    BlockSchedule schedule(performance.events, sampleRate, blockSize);

    std::vector<std::pair<juce::AudioProcessorParameter*, const ParameterSweep*>> sweeps;
    // Names are resolved once, before any audio is written. The stored pointers refer into
    // performance.sweeps, which must stay unchanged during the loop.
    for (const auto& sweep : performance.sweeps)
        sweeps.emplace_back(&findParameter(sweep.parameter), &sweep);

    const std::int64_t lastEvent = schedule.lastEventSample();
    const bool cutInSilence = ! tailSeconds.has_value();
    const double pluginTail = plugin.getTailLengthSeconds() > 0.0 ? plugin.getTailLengthSeconds() : unknownTailSeconds;
    const std::int64_t hardEnd = lastEvent + toSamples(tailSeconds.value_or(pluginTail), sampleRate);
    const std::int64_t quietWindow = toSamples(quietTimeBeforeCut, sampleRate);

    std::int64_t lastLoud = -1;
    // At 48000 Hz the quiet window is 4800 samples: with the last event at 1000 and the last loud
    // sample at 95999, the end is 100800, or hardEnd if that comes first.
    const auto endNow = [&]
    {
        if (! cutInSilence)
            return hardEnd;
        return std::min(hardEnd, std::max(lastEvent + 1, lastLoud + 1 + quietWindow));
    };

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    std::int64_t position = 0;

    while (position < endNow())
    {
        const int numSamples = schedule.nextBlock(position, endNow(), midi);

        for (const auto& [parameter, sweep] : sweeps)
        {
            // A sweep is read at the block's first sample and held until the next block.
            const float value = sweep->valueAt(double(position) / sampleRate);
            if (value != parameter->getValue())
                parameter->setValueNotifyingHost(value);
        }

        // The last argument keeps the allocated memory when a block is shorter.
        buffer.setSize(2, numSamples, false, false, true);
        buffer.clear();
        plugin.processBlock(buffer, midi);

        for (int i = 0; i < numSamples; ++i)
            if (std::abs(buffer.getSample(0, i)) >= silenceThreshold || std::abs(buffer.getSample(1, i)) >= silenceThreshold)
                lastLoud = position + i;

        writer.writeFromAudioSampleBuffer(buffer, 0, numSamples);
        position += numSamples;
        progress.update(position, endNow());
    }

    return position;
}

} // namespace quillwave::render
