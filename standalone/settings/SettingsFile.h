#pragma once

#include <juce_core/juce_core.h>

namespace quillwave::standalone
{

// Where the app keeps its devices and knobs between runs: on Linux
// $XDG_CONFIG_HOME/Quillwave.settings, else ~/.config/Quillwave.settings, as JUCE-based apps keep
// theirs; on Windows %APPDATA%\Quillwave\Quillwave.settings. Only says where: the folder is made
// when the settings are first saved.
juce::File settingsFile();

} // namespace quillwave::standalone
