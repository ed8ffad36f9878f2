#pragma once

#include "CycleMidi.h"
#include "DeviceRecovery.h"
#include "MidiInputWatcher.h"
#include "SynthPlayer.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace quillwave::standalone
{

// The app's audio and MIDI: the device manager with JACK and ALSA, the player on it, the
// on-screen keyboard's state, and the MIDI inputs. It takes up the device chosen in an earlier
// run from the settings and writes the current choice back when it goes. A device that goes
// away while the app runs (a JACK server that stops) is opened again once it is back.
class AudioSession final : private juce::ChangeListener
{
public:
    static constexpr const char* settingsKey = "audioSetup";

    AudioSession(juce::AudioProcessor& processor, juce::PropertySet& settings, const juce::String& jackClientName);
    ~AudioSession() override;

    juce::AudioDeviceManager& devices() noexcept { return deviceManager; }
    juce::MidiKeyboardState& keyboard() noexcept { return keyboardState; }

    // One line on what plays the sound now, for the window and the log.
    juce::String describe() const;

private:
    // The platform's device types (PlatformDevices): on Linux JACK, which brings the MIDI port,
    // before ALSA. JUCE takes the first type that has a device.
    class DeviceManager final : public juce::AudioDeviceManager
    {
    public:
        DeviceManager(juce::String jackClientName, CycleMidi& cycleMidi);

        // One more of the device types this manager has, for looking on another thread.
        std::unique_ptr<juce::AudioIODeviceType> createType(const juce::String& typeName);

    private:
        void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override;

        juce::String jackClientName;
        CycleMidi& cycleMidi;
    };

    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    juce::PropertySet& settings;
    CycleMidi cycleMidi;
    DeviceManager deviceManager;
    SynthPlayer player;
    juce::MidiKeyboardState keyboardState;
    MidiInputWatcher midiInputs;
    DeviceRecovery recovery;
    juce::String lastDescription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioSession)
};

} // namespace quillwave::standalone
