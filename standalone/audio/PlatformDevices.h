#pragma once

#include "CycleMidi.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace quillwave::standalone
{

// The audio device types the app offers on this platform, in the order it tries them (JUCE takes
// the first that has a device), and what it tells a player who has none.
namespace PlatformDevices
{
    void addTypes(juce::OwnedArray<juce::AudioIODeviceType>& types, const juce::String& clientName, CycleMidi& cycleMidi);

    // The footer's words when no device could be opened.
    juce::String noDeviceAdvice();

    // The types that say when their device ends; the others are watched for falling silent.
    juce::StringArray typesReportingTheirEnd();

    // How the footer names a device that went away while the app waits for it to come back.
    juce::String nameWhileLost(const juce::String& typeName, const juce::String& deviceName);
} // namespace PlatformDevices

} // namespace quillwave::standalone
