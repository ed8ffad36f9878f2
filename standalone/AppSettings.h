#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace quillwave::standalone
{

// The app's settings file: the devices, the MIDI inputs seen and the knobs, kept between runs as
// XML. A file that cannot be read safely is never handed to JUCE and never written over.
namespace AppSettings
{
    // A settings file holds a few values and the device set-up, with one element per MIDI
    // input: anything much larger is not one the app wrote.
    inline constexpr int maxElements = 1024;
    inline constexpr juce::int64 maxFileSize = 1 << 20;

    // $XDG_CONFIG_HOME/Quillwave.settings, as JUCE-based apps keep theirs in ~/.config.
    juce::File defaultFile();

    // Where a settings file that cannot be read is kept: "<name>.damaged" beside it.
    juce::File damagedCopyOf(const juce::File& file);

    // The settings in `file`. A file that is too large, not XML, unsafe for JUCE's parser
    // (XmlGuard.h) or that JUCE cannot parse is moved to its damaged copy, and the app starts from
    // the defaults; the next save writes a new file. A value that JUCE could not parse safely
    // when it saves (it tries every value as XML) is left out.
    std::unique_ptr<juce::PropertiesFile> open(const juce::File& file);
} // namespace AppSettings

} // namespace quillwave::standalone
