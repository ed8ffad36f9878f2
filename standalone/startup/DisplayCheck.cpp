/*
 * Tries out the X display by opening and closing one connection, and returns the first obstacle as
 * a phrase that the caller puts after the program's name.
 */
#include "DisplayCheck.h"

#include <cstdlib>
#include <dlfcn.h>

namespace quillwave::standalone
{
namespace
{
    // Own declarations of the few Xlib types needed, so that neither X11 headers nor linking to
    // libX11 is required.
    struct XDisplay;
    using OpenDisplay = XDisplay* (*) (const char*);
    using CloseDisplay = int (*)(XDisplay*);
} // namespace

std::optional<std::string> displayProblem()
{
    const char* const name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return "needs a graphical display, and DISPLAY is not set";

    // Stays loaded: JUCE loads the same library for its windows.
    void* const x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return "needs a graphical display, and libX11.so.6 cannot be loaded";

    const auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    if (openDisplay == nullptr || closeDisplay == nullptr)
        return "needs a graphical display, and libX11.so.6 lacks XOpenDisplay";

    auto* const display = openDisplay(name);
    if (display == nullptr)
        return "needs a graphical display, and cannot open DISPLAY=" + std::string(name);

    // The connection served only as a test; JUCE opens its own later.
    closeDisplay(display);
    return std::nullopt;
}

} // namespace quillwave::standalone
