#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillwave::render
{

// Opens the plug-in's editor in a window on the X display, as a DAW does, and returns what
// the screen shows of it. Throws ToolError if the plug-in has no editor.
juce::Image captureEditor(juce::AudioPluginInstance& plugin);

} // namespace quillwave::render
