/*
 * Checks the MIDI inputs once a second, enables those not seen before and stores the identifiers
 * of all seen, one per line.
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
    // The first check runs at once, so inputs already plugged in need not wait for the timer.
    timerCallback();
    startTimer(pollIntervalMs);
}

MidiInputWatcher::~MidiInputWatcher() { stopTimer(); }

// Appends to the caller's list, so an input is enabled once and a later choice to switch it off
// stands.
void MidiInputWatcher::enableNewInputs(const juce::Array<juce::MidiDeviceInfo>& available, juce::StringArray& known,
                                       juce::AudioDeviceManager& devices)
{
    for (const auto& input : available)
        if (! known.contains(input.identifier))
        {
            known.add(input.identifier);
            devices.setMidiInputDeviceEnabled(input.identifier, true);
        }
}

void MidiInputWatcher::timerCallback()
{
    const auto before = known.size();
    enableNewInputs(juce::MidiInput::getAvailableDevices(), known, devices);

    // The list only ever grows, so an equal size means nothing new to store.
    if (known.size() != before)
        settings.setValue(settingsKey, known.joinIntoString("\n"));
}

} // namespace quillwave::standalone
