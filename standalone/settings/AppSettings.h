#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace quillwave::standalone
{

// The app's settings file: the devices, the MIDI inputs seen and the knobs, kept between runs as
// XML. A file that cannot be read safely is never handed to JUCE and never written over.
namespace AppSettings
{
    // A settings file holds a few values and the device set-up, with one element per MIDI input:
    // a file with more elements is not one the app wrote. The values it may hold leave room for
    // the app's own; what JUCE writes for them stays below the largest file, even with every
    // character escaped and every element indented.
    inline constexpr int maxElements = 1024;
    inline constexpr int maxHeldElements = 512;
    inline constexpr std::size_t maxHeldText = 1 << 20;
    inline constexpr juce::int64 maxFileSize = 8 << 20;

    // Where a settings file that cannot be read is kept: "<name>.damaged" beside it.
    juce::File damagedCopyOf(const juce::File& file);

    // The settings in `file`, taken whole or not at all. A file that is too large, does not
    // start as the app's files do, is unsafe for JUCE's parser (XmlGuard.h), does not parse, or
    // holds values that JUCE could not parse safely or beyond the limits, is moved to its damaged
    // copy unchanged, and the app starts from the defaults; the next save writes a new file.
    std::unique_ptr<juce::PropertiesFile> open(const juce::File& file);
} // namespace AppSettings

} // namespace quillwave::standalone
