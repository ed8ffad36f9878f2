/*
 * Polls the MIDI inputs every second, enables each one whose identifier is not yet known and saves
 * the list when it has grown.
 */
#include "MidiInputWatcher.h"

namespace quillwave::standalone
{
namespace
{
    constexpr int pollIntervalMs = 1000;
}

MidiInputWatcher::MidiInputWatcher(juce::AudioDeviceManager& deviceManager, juce::PropertySet& settingsToUse)
    : devices(deviceManager), settings(settingsToUse)
{
    known.addLines(settings.getValue(settingsKey));
    known.removeEmptyStrings();
    // Handles inputs that are already present before the first interval has passed.
    timerCallback();
    startTimer(pollIntervalMs);
}

MidiInputWatcher::~MidiInputWatcher() { stopTimer(); }

void MidiInputWatcher::timerCallback()
{
    bool sawNewInputs = false;

    for (const auto& input : juce::MidiInput::getAvailableDevices())
        if (! known.contains(input.identifier))
        {
            // Remembered from now on, so later polls leave the user's choice for this input alone.
            known.add(input.identifier);
            devices.setMidiInputDeviceEnabled(input.identifier, true);
            sawNewInputs = true;
        }

    if (sawNewInputs)
        settings.setValue(settingsKey, known.joinIntoString("\n"));
}

} // namespace quillwave::standalone
