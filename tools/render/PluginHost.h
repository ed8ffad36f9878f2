#pragma once

#include "CommandLine.h"
#include "PluginBundle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iosfwd>
#include <memory>

namespace quillwave::render
{

// One instance of a VST3 or LV2 plug-in, loaded through JUCE's hosting of its format as a DAW
// loads it, with a stereo output, prepared for offline rendering.
class PluginHost
{
public:
    // Throws ToolError when the bundle is missing or is not a loadable plug-in.
    PluginHost(const juce::String& bundlePath, double sampleRate, int blockSize);
    ~PluginHost();

    juce::AudioPluginInstance& instance() { return *plugin; }

    // A parameter by its ID ("p0") or its name ("Tone", any letter case). Throws ToolError.
    juce::AudioProcessorParameter& findParameter(const juce::String& nameOrId) const;

    // Sets the parameters so that the rendering starts at these values, without a glide.
    void applyStartingValues(const std::vector<ParameterSetting>& settings);

    void printInfo(std::ostream& out) const;

private:
    void prepare();

    PluginBundle bundle;
    const juce::PluginDescription& description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    double sampleRate;
    int blockSize;
};

} // namespace quillwave::render
