#include "PlatformDevices.h"

namespace quillwave::standalone::PlatformDevices
{

// Windows' own audio: WASAPI (shared, exclusive, low-latency shared), then DirectSound. (No
// ASIO: its SDK is not free to ship.) MIDI comes from Windows' MIDI inputs.
void addTypes(juce::OwnedArray<juce::AudioIODeviceType>& types, const juce::String&, CycleMidi&)
{
    for (const auto mode : { juce::WASAPIDeviceMode::shared, juce::WASAPIDeviceMode::exclusive, juce::WASAPIDeviceMode::sharedLowLatency })
        if (auto* wasapi = juce::AudioIODeviceType::createAudioIODeviceType_WASAPI(mode))
            types.add(wasapi);
    if (auto* directSound = juce::AudioIODeviceType::createAudioIODeviceType_DirectSound())
        types.add(directSound);
}

juce::String noDeviceAdvice() { return "No audio device: plug in a sound card, or choose one in the settings"; }

juce::StringArray typesReportingTheirEnd() { return {}; }

juce::String nameWhileLost(const juce::String& typeName, const juce::String& deviceName) { return typeName + ": " + deviceName; }

} // namespace quillwave::standalone::PlatformDevices
