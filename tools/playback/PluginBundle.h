#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quillwave::render
{

// A plug-in bundle on disk, VST3 (Name.vst3), LV2 (Name.lv2) or CLAP (Name.clap), with JUCE's
// hosting of its format (for the CLAP, ClapPluginFormat.h). It stays alive as long as the instances made from it: an LV2 host loads the editor's
// code from the bundle only when the editor opens.
class PluginBundle
{
public:
    // Throws ToolError when the path is missing or holds no plug-in that format can load.
    explicit PluginBundle(const juce::File& path);
    ~PluginBundle();

    const juce::PluginDescription& description() const noexcept { return found; }

    // Throws ToolError when the plug-in cannot be instantiated.
    std::unique_ptr<juce::AudioPluginInstance> createInstance(double sampleRate, int blockSize) const;

private:
    void findVst3(const juce::File& path);
    void findLv2(const juce::File& path);
    void findClap(const juce::File& path);

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription found;
    juce::File lv2SearchFolder; // holds a link to the LV2 bundle and nothing else
};

} // namespace quillwave::render
