/*
 * Builds the settings file's path for each platform, without touching the disk.
 */
#include "SettingsFile.h"

#include "ModuleIdentity.h"

namespace quillwave::standalone
{

juce::File settingsFile()
{
    const auto name = juce::String(identity::productName) + ".settings";
#if JUCE_WINDOWS
    // %APPDATA%\Quillwave, where Windows apps keep what follows their user.
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile(identity::productName).getChildFile(name);
#else
    const auto configHome = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
    // An unset, empty or relative XDG_CONFIG_HOME falls back to ~/.config; a relative one would
    // otherwise depend on the folder the app was started from.
    const auto folder = juce::File::isAbsolutePath(configHome) ? juce::File(configHome) : juce::File("~/.config");
    return folder.getChildFile(name);
#endif
}

} // namespace quillwave::standalone
