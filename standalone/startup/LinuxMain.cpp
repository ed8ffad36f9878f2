// The app's entry point on Linux: it answers --help and --version, and refuses what it does not
// know, before JUCE starts; then it opens the window only where a display answers, so that a
// start from a terminal without one ends in a sentence, not a crash.
#include "AppCommandLine.h"
#include "DisplayCheck.h"
#include "SettingsFile.h"

#include <juce_events/juce_events.h>

#include <iostream>

juce::JUCEApplicationBase* juce_CreateApplication(); // App.cpp

int main(int argc, char* argv[])
{
    using quillwave::standalone::AppCommandLine;

    const std::string programName = juce::File(juce::CharPointer_UTF8(argv[0])).getFileName().toStdString();
    const auto commandLine = AppCommandLine::parse({ argv + 1, argv + argc });

    switch (commandLine.action)
    {
        case AppCommandLine::Action::showHelp:
            std::cout << quillwave::standalone::appHelpText(programName,
                                                            quillwave::standalone::settingsFile().getFullPathName().toStdString());
            return 0;
        case AppCommandLine::Action::showVersion:
            std::cout << quillwave::standalone::appVersionText() << '\n';
            return 0;
        case AppCommandLine::Action::refuse:
            std::cerr << programName << (commandLine.offending.rfind('-', 0) == 0 ? ": unknown option '" : ": unexpected argument '")
                      << commandLine.offending << "'; see '" << programName << " --help'\n";
            return 2;
        case AppCommandLine::Action::run:
            break;
    }

    if (const auto problem = quillwave::standalone::displayProblem())
    {
        std::cerr << programName << ": " << *problem << '\n';
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
