#pragma once

#include "CommandLine.h"

#include <cstdint>
#include <vector>

namespace quillwave::render
{

// What --preset names: a factory preset, which sets the six knobs, or a preset file (.vstpreset)
// of Quillwave, which the VST3 module loads itself, as a host has it do (the CLAP plug-in takes
// the component state in it as its state).
struct PresetChoice
{
    std::vector<ParameterSetting> knobs;      // a factory preset's values, by parameter ID
    std::vector<std::uint8_t> presetFile;     // a preset file's bytes, checked to be Quillwave's
    std::vector<std::uint8_t> componentState; // the file's component state
};

// Throws ToolError for a name that is no factory preset's and no file's, and for a file that is
// not a preset of Quillwave.
PresetChoice choosePreset(const juce::String& nameOrFile);

// The factory presets' names, for the help text: indented lines.
juce::String factoryPresetNames();

} // namespace quillwave::render
