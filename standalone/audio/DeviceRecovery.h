#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillwave::standalone
{

struct DeviceRecoveryTiming
{
    int checkMs = 500;    // how often the message thread looks at the device
    int lookMs = 1000;    // how often the lookout looks for a lost device
    int silenceMs = 3000; // how long a playing device may go without asking for audio
};

// Keeps the app playing through an audio device that goes away. When the device reports an
// error (a JACK server that stopped) or falls silent while it should play (an ALSA card pulled
// out; only devices of types that do not report their own end), it closes the device, which releases the notes that were sounding, and looks for the same
// device every second on a thread of its own; once it is back, it opens it again with the same
// setup, on the message thread as any other choice of device. Knobs and saved settings are
// untouched. The device manager's change messages tell the window what happened. An app that
// starts without any device looks the same way for the first device of its device type, so that
// a server or a card that comes later plays without a restart.
class DeviceRecovery final : private juce::ChangeListener, private juce::Timer
{
public:
    using Timing = DeviceRecoveryTiming;

    // A device type of its own for the lookout's thread, made like the device manager's.
    using TypeFactory = std::function<std::unique_ptr<juce::AudioIODeviceType>(const juce::String& typeName)>;

    DeviceRecovery(juce::AudioDeviceManager& devices, TypeFactory makeType, std::function<std::uint64_t()> blocksPlayed,
                   juce::StringArray typesReportingTheirEnd, Timing timing = {});
    ~DeviceRecovery() override;

    struct LostDevice
    {
        juce::String typeName, deviceName;
    };

    // The device it waits for, or the one that has just failed and is about to be waited for.
    std::optional<LostDevice> waitingFor() const;

    // With no device open (the app's start found none), looks for the first device of the
    // current type and opens it; a device chosen meanwhile ends the wait.
    void awaitFirstDevice();

private:
    class Lookout;

    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    juce::String currentTypeName() const;
    bool hasFailed(juce::AudioIODevice& device);
    void loseDevice(juce::AudioIODevice& device);
    void openAgain();
    void stopWaiting();

    juce::AudioDeviceManager& devices;
    TypeFactory makeType;
    std::function<std::uint64_t()> blocksPlayed;
    juce::StringArray typesReportingTheirEnd;
    Timing timing;
    std::unique_ptr<Lookout> lookout;

    std::optional<LostDevice> lost; // an empty device name: any device of the type
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;
    std::uint64_t lastBlocks = 0;
    int silentMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeviceRecovery)
};

} // namespace quillwave::standalone
