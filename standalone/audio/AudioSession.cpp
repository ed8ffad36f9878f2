/*
 * Ties the audio device, the player and the MIDI sources together for the life of the session. The
 * constructor restores the saved device, then attaches the player as audio callback and its
 * collector as listener to the MIDI inputs and the on-screen keyboard. Recovery gets fresh device
 * types and the player's block count through lambdas. Each change message from the device manager
 * leads to a new description, logged if it differs from the last.
 */
#include "AudioSession.h"

#include "PlatformDevices.h"

namespace quillwave::standalone
{

AudioSession::DeviceManager::DeviceManager(juce::String clientName, CycleMidi& midi)
    : jackClientName(std::move(clientName)), cycleMidi(midi)
{
}

void AudioSession::DeviceManager::createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    PlatformDevices::addTypes(types, jackClientName, cycleMidi);
}

// Builds the full set of types, detaches the match from the owning list and lets the rest be
// deleted. An unknown name gives null.
std::unique_ptr<juce::AudioIODeviceType> AudioSession::DeviceManager::createType(const juce::String& typeName)
{
    juce::OwnedArray<juce::AudioIODeviceType> types;
    createAudioDeviceTypes(types);

    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == typeName)
            return std::unique_ptr<juce::AudioIODeviceType>(types.removeAndReturn(i));
    return {};
}

// Members are built in the order the class declares them: the MIDI buffer before the device
// manager and player that refer to it, and recovery after both, as its lambdas use them.
AudioSession::AudioSession(juce::AudioProcessor& processor, juce::PropertySet& settingsToUse, const juce::String& jackClientName)
    : settings(settingsToUse), deviceManager(jackClientName, cycleMidi), player(processor, cycleMidi), midiInputs(deviceManager, settings),
      recovery(
          deviceManager, [this](const juce::String& typeName) { return deviceManager.createType(typeName); },
          [this] { return player.blocksPlayed(); }, PlatformDevices::typesReportingTheirEnd())
{
    deviceManager.addChangeListener(this);

    // Without a device the app still runs: the window says so, the settings offer the rest, and
    // the first device of its type to appear (a JACK server started later) is opened.
    const auto saved = settings.getXmlValue(settingsKey);
    deviceManager.initialise(0, 2, saved.get(), true);
    // Does nothing if a device was opened just now.
    recovery.awaitFirstDevice();

    deviceManager.addAudioCallback(&player);
    deviceManager.addMidiInputDeviceCallback({}, &player.midiCollector());
    keyboardState.addListener(&player.midiCollector());

    // Called by hand so that the starting state is logged without waiting for a change message.
    changeListenerCallback(&deviceManager);
}

AudioSession::~AudioSession()
{
    // Without a state to save, the stored setting stays as it was.
    if (const auto state = deviceManager.createStateXml())
        settings.setValue(settingsKey, state.get());

    // The player is detached everywhere before the members are destroyed, so no device or keyboard
    // is left calling it.
    keyboardState.removeListener(&player.midiCollector());
    deviceManager.removeMidiInputDeviceCallback({}, &player.midiCollector());
    deviceManager.removeAudioCallback(&player);
    deviceManager.removeChangeListener(this);
    deviceManager.closeAudioDevice();
}

juce::String AudioSession::describe() const
{
    // A lost device comes first: while it is awaited there may be no current device, and the
    // general advice would hide what happened.
    if (const auto lost = recovery.waitingFor())
        return PlatformDevices::nameWhileLost(lost->typeName, lost->deviceName) + juce::String::fromUTF8(" stopped \u2014 waiting for it");

    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return PlatformDevices::noDeviceAdvice();

    return device->getTypeName() + ": " + device->getName() + ", " + juce::String(juce::roundToInt(device->getCurrentSampleRate()))
           + " Hz, " + juce::String(device->getCurrentBufferSizeSamples()) + " samples";
}

void AudioSession::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // The log line helps whoever starts the app from a terminal to see where the sound goes.
    if (const auto description = describe(); description != lastDescription)
    {
        lastDescription = description;
        juce::Logger::writeToLog("Quillwave: " + description);
    }
}

} // namespace quillwave::standalone
