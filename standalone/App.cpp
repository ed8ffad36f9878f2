// Quillwave as an app of its own: the plug-in's processor and window, played from the computer's
// audio and MIDI devices, with an on-screen keyboard.
#include "AppCommandLine.h"
#include "AudioSession.h"
#include "DisplayCheck.h"
#include "KnobMemory.h"
#include "MainWindow.h"
#include "ModuleIdentity.h"
#include "QuitSignals.h"
#include "SettingsFile.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <iostream>

namespace quillwave::standalone
{
namespace
{
    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = identity::productName;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }
} // namespace

class App final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return identity::productName; }
    const juce::String getApplicationVersion() override { return identity::versionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        settings = std::make_unique<juce::PropertiesFile>(settingsFile(), settingsOptions());
        processor = juce::createPluginFilterOfType(juce::AudioProcessor::wrapperType_Standalone);
        KnobMemory::restore(*processor, *settings);

        audio = std::make_unique<AudioSession>(*processor, *settings, getApplicationName());
        window = std::make_unique<MainWindow>(getApplicationName(), std::make_unique<MainComponent>(*processor, *audio));
        quitSignals = std::make_unique<QuitSignals>([this] { systemRequestedQuit(); });
    }

    void shutdown() override
    {
        quitSignals = nullptr;
        window = nullptr;
        KnobMemory::save(*processor, *settings);
        audio = nullptr; // writes the device choice into the settings
        processor = nullptr;

        if (! settings->saveIfNeeded())
            juce::Logger::writeToLog("Quillwave: cannot write " + settings->getFile().getFullPathName());
    }

    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<AudioSession> audio;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QuitSignals> quitSignals;
};

} // namespace quillwave::standalone

JUCE_CREATE_APPLICATION_DEFINE(quillwave::standalone::App)

// Answers --help and --version, and refuses what it does not know, before JUCE starts; then
// opens the window only where a display answers, so that a start from a terminal without one
// ends in a sentence, not a crash.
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
