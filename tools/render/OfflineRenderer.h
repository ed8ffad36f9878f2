#pragma once

#include "Performance.h"
#include "ProgressBar.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace quillwave::render
{

// Plays a performance through a prepared plug-in, block by block, into an audio writer.
class OfflineRenderer
{
public:
    using ParameterLookup = std::function<juce::AudioProcessorParameter&(const juce::String&)>;

    OfflineRenderer(juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, ParameterLookup lookup);

    // Renders until the last event plus the tail: the given number of seconds, or else the
    // plug-in's own tail, cut once the output has stayed below -120 dBFS for 100 ms.
    // Returns the number of frames written.
    std::int64_t render(const Performance& performance, std::optional<double> tailSeconds, juce::AudioFormatWriter& writer,
                        ProgressBar& progress);

private:
    juce::AudioPluginInstance& plugin;
    double sampleRate;
    int blockSize;
    ParameterLookup findParameter;
};

} // namespace quillwave::render
