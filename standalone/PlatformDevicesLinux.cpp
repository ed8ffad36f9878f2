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

} // namespace quillwave::standalone::PlatformDevices
