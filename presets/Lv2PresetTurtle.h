#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillwave::presets
{

// The LV2 bundle's presets as Turtle: each a pset:Preset whose state is the plug-in's saved
// state, under the key JUCE's LV2 client stores and restores it with.
struct Lv2Preset
{
    std::string_view name;
    std::string_view description;
    std::string state; // the text JUCE's LV2 client stores: its base-64 form of the block
};

// The preset's URI: the plug-in's, then "#preset-" and the name in lower case, every run of
// other characters than ASCII letters and digits written as one "-".
std::string lv2PresetUri(std::string_view pluginUri, std::string_view name);

// A Turtle string literal, quotes and control characters escaped; other characters as they
// stand (Turtle is UTF-8).
std::string turtleString(std::string_view text);

// presets.ttl: every preset with its label, description and state.
std::string lv2PresetsTurtle(std::string_view pluginUri, std::string_view stateKeyUri, const std::vector<Lv2Preset>& presets);

// The statements the bundle's manifest.ttl gains, so that hosts find the presets without
// loading the plug-in's description (with the prefixes manifest.ttl already declares: lv2,
// pset, rdfs).
std::string lv2ManifestEntries(std::string_view pluginUri, const std::vector<Lv2Preset>& presets);

} // namespace quillwave::presets
