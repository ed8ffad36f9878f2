#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillwave::standalone
{

// Keeps the knobs between runs: the processor's saved state, the same bytes a plug-in host
// stores, in the app's settings as text. Restoring goes through the check of that text
// (SavedState.h), then through the processor's own state guard.
namespace KnobMemory
{
    inline constexpr const char* settingsKey = "pluginState";

    void save(juce::AudioProcessor& processor, juce::PropertySet& settings);
    void restore(juce::AudioProcessor& processor, const juce::PropertySet& settings);
} // namespace KnobMemory

} // namespace quillwave::standalone
