#pragma once

#include "CommandLine.h"
#include "PluginBundle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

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

    // Has the plug-in load a VST3 preset file, as a host's preset browser does; the CLAP plug-in
    // takes the file's component state as its state. Throws ToolError for the LV2, or when the
    // plug-in refuses the file.
    void loadPresetFile(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& componentState);

    // Sets the parameters so that the rendering starts at these values, and at a preset's,
    // without a glide.
    void applyStartingValues(const std::vector<ParameterSetting>& settings);

    void printInfo(std::ostream& out) const;

private:
    void prepare();

    bool presetLoaded = false;
    PluginBundle bundle;
    const juce::PluginDescription& description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    double sampleRate;
    int blockSize;
};

} // namespace quillwave::render
