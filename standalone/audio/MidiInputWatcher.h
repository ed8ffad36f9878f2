#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace quillwave::standalone
{

// Plays from any MIDI input without a trip to the settings: every input seen for the first time
// (a keyboard plugged in before or while the app runs) is enabled. Inputs seen before keep
// whatever the user chose in the settings; the settings remember which inputs were seen.
class MidiInputWatcher final : private juce::Timer
{
public:
    static constexpr const char* settingsKey = "knownMidiInputs";

    MidiInputWatcher(juce::AudioDeviceManager& devices, juce::PropertySet& settings);
    ~MidiInputWatcher() override;

private:
    void timerCallback() override;

    juce::AudioDeviceManager& devices;
    juce::PropertySet& settings;
    juce::StringArray known;
};

} // namespace quillwave::standalone
