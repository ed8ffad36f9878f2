#pragma once

#include <string>
#include <vector>

namespace quillwave::standalone
{

// What the app's command line asks for. The app takes no arguments beyond these options; the
// answers to --help and --version, and the complaint about anything else, need no display and
// no audio device.
struct AppCommandLine
{
    enum class Action
    {
        run,
        showHelp,
        showVersion,
        refuse, // an unknown option or an argument: `offending` names it
    };

    Action action = Action::run;
    std::string offending;

    static AppCommandLine parse(const std::vector<std::string>& arguments);
};

// The text --help prints, given the program's name and the settings file it would use.
std::string appHelpText(const std::string& programName, const std::string& settingsPath);

// The line --version prints: "Quillwave 1.0.0".
std::string appVersionText();

} // namespace quillwave::standalone
