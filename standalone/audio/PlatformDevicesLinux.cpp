#include "JackDevice.h"
#include "PlatformDevices.h"

namespace quillwave::standalone::PlatformDevices
{

// JACK first: on the first run a running JACK or PipeWire server is taken before ALSA, as it
// brings the MIDI port.
void addTypes(juce::OwnedArray<juce::AudioIODeviceType>& types, const juce::String& clientName, CycleMidi& cycleMidi)
{
    types.add(new JackDeviceType(clientName, cycleMidi));
    if (auto* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        types.add(alsa);
}

juce::String noDeviceAdvice() { return "No audio device: start JACK or PipeWire, or plug in a sound card"; }

// A JACK client that falls silent has a server that hangs, which closing would only wait on.
juce::StringArray typesReportingTheirEnd() { return { JackDeviceType::typeName }; }

juce::String nameWhileLost(const juce::String& typeName, const juce::String& deviceName)
{
    return typeName == JackDeviceType::typeName ? juce::String("JACK server") : typeName + ": " + deviceName;
}

} // namespace quillwave::standalone::PlatformDevices
