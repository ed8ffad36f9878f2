#pragma once

#include "FactoryPresets.h"
#include "PluginBundle.h"
#include "VstPresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace quillwave::presets
{

// The factory presets' states, each saved by the VST3 module given its values, and the preset
// files made of them. Throws render::ToolError when the module cannot be loaded or saves no state.
class PresetMaker
{
public:
    explicit PresetMaker(const juce::File& vst3Bundle);

    // One "<name>.vstpreset" per preset; other .vstpreset files in the folder go.
    void writeVst3Presets(const juce::File& folder) const;

    // presets.ttl in the bundle, and the presets' entries in its manifest.
    void writeLv2Presets(const juce::File& bundle) const;

private:
    VstPreset saveWithTheModule(juce::AudioPluginInstance& plugin, const FactoryPreset& preset) const;

    std::vector<VstPreset> saved; // in table order
};

} // namespace quillwave::presets
