// Quillwave as an app of its own: the plug-in's processor and window, played from the computer's
// audio and MIDI devices, with an on-screen keyboard.
#include "AppSettings.h"
#include "AudioSession.h"
#include "KnobMemory.h"
#include "MainWindow.h"
#include "ModuleIdentity.h"
#include "QuitSignals.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

namespace quillwave::standalone
{

// Owns what the app runs on and fixes the order in which it comes up and goes down, since the
// later objects are built from the earlier ones.
class App final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return identity::productName; }
    const juce::String getApplicationVersion() override { return identity::versionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        settings = AppSettings::open(AppSettings::defaultFile());
        processor = juce::createPluginFilterOfType(juce::AudioProcessor::wrapperType_Standalone);
        // The knobs are restored before the audio session is made, so the session is given a
        // processor that has already been through the restore.
        KnobMemory::restore(*processor, *settings);

        audio = std::make_unique<AudioSession>(*processor, *settings, getApplicationName());
        window = std::make_unique<MainWindow>(getApplicationName(), std::make_unique<MainComponent>(*processor, *audio));
        quitSignals = std::make_unique<QuitSignals>([this] { systemRequestedQuit(); });
    }

    void shutdown() override
    {
        quitSignals = nullptr;
        // The window was built on the processor and the audio session, so it goes before either of
        // them.
        window = nullptr;
        KnobMemory::save(*processor, *settings);
        audio = nullptr; // writes the device choice into the settings
        processor = nullptr;

        // Comes last, once the knobs and the device choice are both in the settings. A failed
        // write is only logged, and the app still quits.
        if (! settings->saveIfNeeded())
            juce::Logger::writeToLog("Quillwave: cannot write " + settings->getFile().getFullPathName());
    }

    // quit() ends the message loop, after which JUCE calls shutdown.
    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<AudioSession> audio;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QuitSignals> quitSignals;
};

} // namespace quillwave::standalone

START_JUCE_APPLICATION(quillwave::standalone::App)
