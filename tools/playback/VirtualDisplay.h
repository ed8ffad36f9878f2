#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <sys/types.h>

namespace quillwave::render
{

// A private Xvfb server for showing an editor where no X display is present. Sets DISPLAY
// for this process while it runs. It never takes display :0: JUCE falls back to :0 when
// DISPLAY is unset, so every JUCE program or plug-in started without a display elsewhere on
// the machine would connect to it, and die when it stops.
class VirtualDisplay
{
public:
    // Nothing when DISPLAY is already set; throws ToolError when Xvfb cannot be started.
    static std::unique_ptr<VirtualDisplay> startIfNeeded();

    // A new server even when DISPLAY is set; throws ToolError when Xvfb cannot be started.
    static std::unique_ptr<VirtualDisplay> start();

    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

private:
    VirtualDisplay(pid_t serverProcess, const char* previousDisplay);

    pid_t server;
    juce::String previousDisplay; // empty: DISPLAY was unset
};

// Xlib's default error handler ends the process on any error, even the harmless ones JUCE's
// windows cause on a bare X server without a window manager. JUCE replaces it only in JUCE
// applications, so a host like this one installs its own before anything touches X.
void tolerateXErrors();

// Keeps this process, and the plug-ins it loads, off every X display, including the :0 that
// JUCE falls back to: a plug-in's JUCE opens the display as soon as it is loaded, and a
// display that goes away ends the process. For work that shows nothing, such as rendering audio.
void useNoDisplay();

} // namespace quillwave::render
