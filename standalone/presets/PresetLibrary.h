#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace quillwave::standalone
{

// A preset the app offers: a factory one, or a .vstpreset file in the user's folder. A file that
// is not a preset of this plug-in is listed as damaged, with the reason, and never loaded.
struct PresetEntry
{
    juce::String name;     // a factory preset's, or the file's name without ".vstpreset"
    juce::String category; // a factory preset's; empty for the user's
    juce::File file;       // the user's presets only
    juce::String problem;  // why a user's file cannot be loaded; empty when it can

    bool isFactory() const { return file == juce::File(); }
    bool isDamaged() const { return problem.isNotEmpty(); }
};

// The factory presets and the user's preset folder: listing, loading into the processor, saving.
class PresetLibrary
{
public:
    explicit PresetLibrary(juce::File userFolder);

    // Where VST3 hosts keep this plug-in's user presets: ~/.vst3/presets/<vendor>/<plug-in> on
    // Linux, Documents\VST3 Presets\<vendor>\<plug-in> on Windows.
    static juce::File defaultUserFolder();

    const juce::File& userFolder() const noexcept { return folder; }

    // The factory presets by category, in the categories' order, then the user's by name. Each
    // damaged file is named once in the app's log.
    std::vector<PresetEntry> list();

    // Sets the processor's knobs to the preset; false, knobs unchanged, with the reason in
    // `problem`, for a file that is damaged, foreign or gone.
    bool load(const PresetEntry& preset, juce::AudioProcessor& processor, juce::String& problem) const;

    // The name a preset saved as `name` gets: the name made safe as a file's name.
    static juce::String savedName(const juce::String& name);

    // Writes the processor's state as "<savedName>.vstpreset" in the user's folder, replacing a
    // preset of that name.
    juce::Result save(juce::AudioProcessor& processor, const juce::String& name) const;

private:
    juce::File folder;
    juce::StringArray reported; // the damaged files named in the log
};

} // namespace quillwave::standalone
