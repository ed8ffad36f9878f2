// Quillwave as an app of its own: the plug-in's processor and window, played from the computer's
// audio and MIDI devices, with an on-screen keyboard.
#include "AppSettings.h"
#include "AudioSession.h"
#include "KnobMemory.h"
#include "MainWindow.h"
#include "ModuleIdentity.h"
#include "SettingsFile.h"

#if JUCE_LINUX
    #include "QuitSignals.h"
#endif

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <iostream>

namespace quillwave::standalone
{
namespace
{
    // The app's log lines (where the sound goes, what went wrong) go to standard error on every
    // platform, for whoever starts it from a terminal; JUCE's default on Windows is the debugger.
    class StandardErrorLogger final : public juce::Logger
    {
        void logMessage(const juce::String& message) override { std::cerr << message << std::endl; }
    };
} // namespace

class App final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return identity::productName; }
    const juce::String getApplicationVersion() override { return identity::versionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        juce::Logger::setCurrentLogger(&logger);
        settings = AppSettings::open(settingsFile());
        processor = juce::createPluginFilterOfType(juce::AudioProcessor::wrapperType_Standalone);
        KnobMemory::restore(*processor, *settings);

        audio = std::make_unique<AudioSession>(*processor, *settings, getApplicationName());
        window = std::make_unique<MainWindow>(getApplicationName(), std::make_unique<MainComponent>(*processor, *audio, *settings));
#if JUCE_LINUX
        quitSignals = std::make_unique<QuitSignals>([this] { systemRequestedQuit(); });
#endif
    }

    void shutdown() override
    {
#if JUCE_LINUX
        quitSignals = nullptr;
#endif
        window = nullptr;
        KnobMemory::save(*processor, *settings);
        audio = nullptr; // writes the device choice into the settings
        processor = nullptr;

        if (! settings->saveIfNeeded())
            juce::Logger::writeToLog("Quillwave: cannot write " + settings->getFile().getFullPathName());
        juce::Logger::setCurrentLogger(nullptr);
    }

    void systemRequestedQuit() override { quit(); }

private:
    StandardErrorLogger logger;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<AudioSession> audio;
    std::unique_ptr<MainWindow> window;
#if JUCE_LINUX
    std::unique_ptr<QuitSignals> quitSignals; // Windows sends its quit requests to the window
#endif
};

} // namespace quillwave::standalone

// JUCE starts it: from LinuxMain.cpp on Linux, from its own WinMain on Windows.
JUCE_CREATE_APPLICATION_DEFINE(quillwave::standalone::App)
