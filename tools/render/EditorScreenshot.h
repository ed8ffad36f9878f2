#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillwave::render
{

// Xlib's default error handler ends the process on any error, even the harmless ones JUCE's
// windows cause on a bare X server without a window manager. JUCE replaces it only in JUCE
// applications, so a host like this one installs its own before anything touches X.
void tolerateXErrors();

// Opens the plug-in's editor in a window on the X display, as a DAW does, and returns what
// the screen shows of it. Throws ToolError if the plug-in has no editor.
juce::Image captureEditor(juce::AudioPluginInstance& plugin);

} // namespace quillwave::render
