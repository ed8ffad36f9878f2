#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace quillwave::render
{

struct ParameterSetting
{
    juce::String nameOrId; // a parameter's name ("Tone") or ID ("p0")
    float value = 0.0f;    // 0..1
};

struct Options
{
    juce::String pluginPath;     // the Quillwave.vst3 or Quillwave.lv2 bundle; empty: the default
    juce::String midiFile;       // empty: the built-in demo phrase
    juce::String outputFile;     // the WAV to write; empty: no rendering
    juce::String screenshotFile; // the PNG of the editor to write; empty: none
    juce::String preset;         // a factory preset's name or a .vstpreset file; empty: none
    bool showInfo = false;
    bool showHelp = false;
    bool showVersion = false;
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::optional<double> tailSeconds;        // empty: the plug-in's tail, cut early in silence
    std::vector<ParameterSetting> parameters; // set after the preset
};

// Throws ToolError naming what is wrong.
Options parseCommandLine(const juce::StringArray& arguments);

// The help text, naming the plug-in used without --plugin (or, when there is none, where it was
// looked for), and the factory presets.
juce::String usage(const juce::String& defaultPlugin, const juce::String& factoryPresets);

// "quillwave-render 1.0.0"
juce::String versionText();

} // namespace quillwave::render
