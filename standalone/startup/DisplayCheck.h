#pragma once

#include <optional>
#include <string>

namespace quillwave::standalone
{

// Why the app cannot open its window here, or nothing when an X display answers. JUCE would
// fall back to ":0" when DISPLAY is unset and crash later when no display can be opened, so the
// app asks first, the way JUCE will connect (through libX11, loaded at run time).
std::optional<std::string> displayProblem();

} // namespace quillwave::standalone
