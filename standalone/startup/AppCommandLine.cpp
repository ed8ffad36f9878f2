/*
 * Turns the command line into a single action and builds the texts for help and version. Nothing
 * is printed here: parse returns its verdict and the text functions return strings, so the caller
 * picks the stream and the exit code.
 */
#include "AppCommandLine.h"

#include "ModuleIdentity.h"

#include <algorithm>

namespace quillwave::standalone
{
namespace
{
    struct Option
    {
        const char* name;
        AppCommandLine::Action action;
    };

    // Both spellings of help share one action; parse compares whole arguments, so "--hel" or "-hv"
    // matches nothing.
    constexpr Option options[] {
        { "--help", AppCommandLine::Action::showHelp },
        { "-h", AppCommandLine::Action::showHelp },
        { "--version", AppCommandLine::Action::showVersion },
    };
} // namespace

AppCommandLine AppCommandLine::parse(const std::vector<std::string>& arguments)
{
    // Anything unknown is refused before any option is answered, so that a mistyped command
    // line never silently does something else.
    AppCommandLine result;
    for (const auto& argument : arguments)
    {
        const auto known = std::find_if(std::begin(options), std::end(options), [&](const Option& o) { return argument == o.name; });
        // Returns at once with the first unknown argument, dropping any option already accepted:
        // "--help foo" is refused, naming "foo".
        if (known == std::end(options))
            return { Action::refuse, argument };

        // Help wins in either order: "--version --help" moves from version to help, and "--help
        // --version" stays at help because the action is no longer run.
        if (result.action == Action::run || known->action == Action::showHelp)
            result.action = known->action;
    }
    return result;
}

std::string appHelpText(const std::string& programName, const std::string& settingsPath)
{
    return "Usage: " + programName
           + " [--help | --version]\n"
             "\n"
           + std::string(identity::productName) + " " + identity::versionString + " by " + identity::vendorName
           + ": an eight-voice synthesizer with a stereo chorus. Its window\n"
             "shows the plug-in's knobs and an on-screen keyboard, played with the mouse, the computer\n"
             "keyboard (A plays middle C) or MIDI inputs.\n"
             "\n"
             "Sound: on JACK when a JACK server runs (MIDI input port Quillwave:midi_in), else on ALSA;\n"
             "choose the device and the MIDI inputs in Audio/MIDI Settings.\n"
             "Settings: the device and the knobs are kept in\n  "
           + settingsPath
           + "\n"
             "\n"
             "Options:\n"
             "  -h, --help     print this help and exit\n"
             "      --version  print the version and exit\n";
}

// Ends without a line break, unlike the help text, so the caller adds one.
std::string appVersionText() { return std::string(identity::productName) + " " + identity::versionString; }

} // namespace quillwave::standalone
