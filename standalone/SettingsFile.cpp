/*
 * Places the settings file in XDG_CONFIG_HOME, or in ~/.config when that variable is unset or not
 * an absolute path.
 */
#include "SettingsFile.h"

#include "ModuleIdentity.h"

namespace quillwave::standalone
{

juce::File settingsFile()
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
    const auto folder = juce::File::isAbsolutePath(configHome) ? juce::File(configHome) : juce::File("~/.config");
    return folder.getChildFile(juce::String(identity::productName) + ".settings");
}

} // namespace quillwave::standalone
