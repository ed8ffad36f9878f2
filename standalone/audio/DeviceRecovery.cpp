#include "DeviceRecovery.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillwave::standalone
{

// Looks for one device on a thread of its own, again and again until it is there. A look may
// hang on a server that accepts connections but does not answer: the thread is detached, so that
// a lookout that goes while one is stuck leaves it behind instead of keeping the app from
// quitting.
class DeviceRecovery::Lookout
{
public:
    explicit Lookout(int intervalMs) : shared(std::make_shared<Shared>())
    {
        std::thread(run, shared, std::chrono::milliseconds(intervalMs)).detach();
    }

    ~Lookout()
    {
        std::unique_lock lock(shared->mutex);
        shared->quit = true;
        shared->wake.notify_all();
        shared->wake.wait_for(lock, stuckLimit, [this] { return shared->finished; });
    }

    Lookout(const Lookout&) = delete;
    Lookout& operator=(const Lookout&) = delete;

    // Looks for the device with this type of its own (nullptr: for nothing; an empty name: for
    // any output device).
    void lookFor(std::shared_ptr<juce::AudioIODeviceType> type, const juce::String& deviceName)
    {
        const std::lock_guard lock(shared->mutex);
        shared->type = std::move(type);
        shared->deviceName = deviceName;
        shared->found = false;
        ++shared->request;
        shared->wake.notify_all();
    }

    bool hasFound() const
    {
        const std::lock_guard lock(shared->mutex);
        return shared->found;
    }

private:
    static constexpr std::chrono::milliseconds stuckLimit { 1000 };

    struct Shared
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool quit = false, finished = false, found = false;
        std::shared_ptr<juce::AudioIODeviceType> type;
        juce::String deviceName;
        std::uint64_t request = 0; // changes with each lookFor, so that a late answer to an older one counts for nothing
    };

    static void run(std::shared_ptr<Shared> shared, std::chrono::milliseconds interval)
    {
        std::unique_lock lock(shared->mutex);

        while (! shared->quit)
        {
            if (shared->type == nullptr || shared->found)
            {
                shared->wake.wait(lock);
                continue;
            }

            const auto type = shared->type;
            const auto name = shared->deviceName;
            const auto request = shared->request;

            lock.unlock();
            type->scanForDevices();
            const auto outputs = type->getDeviceNames(false), inputs = type->getDeviceNames(true);
            const bool there = name.isEmpty() ? ! outputs.isEmpty() : outputs.contains(name) || inputs.contains(name);
            lock.lock();

            if (request != shared->request)
                continue;

            if (there)
                shared->found = true;
            else
                shared->wake.wait_for(lock, interval, [&] { return shared->quit || shared->request != request; });
        }

        shared->type = nullptr;
        shared->finished = true;
        shared->wake.notify_all();
    }

    std::shared_ptr<Shared> shared;
};

DeviceRecovery::DeviceRecovery(juce::AudioDeviceManager& manager, TypeFactory factory, std::function<std::uint64_t()> blocks,
                               juce::StringArray reportingTheirEnd, Timing t)
    : devices(manager), makeType(std::move(factory)), blocksPlayed(std::move(blocks)), typesReportingTheirEnd(std::move(reportingTheirEnd)),
      timing(t), lookout(std::make_unique<Lookout>(t.lookMs))
{
    devices.addChangeListener(this);
    startTimer(timing.checkMs);
}

DeviceRecovery::~DeviceRecovery()
{
    stopTimer();
    devices.removeChangeListener(this);
}

std::optional<DeviceRecovery::LostDevice> DeviceRecovery::waitingFor() const
{
    if (lost.has_value())
        return lost->deviceName.isNotEmpty() ? lost : std::nullopt;

    if (auto* device = devices.getCurrentAudioDevice(); device != nullptr && device->getLastError().isNotEmpty())
        return LostDevice { device->getTypeName(), device->getName() };
    return {};
}

void DeviceRecovery::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (lost.has_value())
    {
        // A device chosen in the settings meanwhile ends the wait.
        if (devices.getCurrentAudioDevice() != nullptr || currentTypeName() != lost->typeName)
            stopWaiting();
        return;
    }

    // A device that reports an error is dealt with at once, without waiting for the next check.
    if (auto* device = devices.getCurrentAudioDevice(); device != nullptr && device->getLastError().isNotEmpty())
        loseDevice(*device);
}

void DeviceRecovery::timerCallback()
{
    if (lost.has_value())
    {
        if (lookout->hasFound())
            openAgain();
        return;
    }

    if (auto* device = devices.getCurrentAudioDevice(); device != nullptr && hasFailed(*device))
        loseDevice(*device);
}

bool DeviceRecovery::hasFailed(juce::AudioIODevice& device)
{
    if (device.getLastError().isNotEmpty())
        return true;

    // JUCE's ALSA device says nothing when its card goes: its thread just stops asking for audio.
    const auto blocks = blocksPlayed();
    const bool watched = ! typesReportingTheirEnd.contains(device.getTypeName());
    silentMs = watched && device.isPlaying() && blocks == lastBlocks ? silentMs + timing.checkMs : 0;
    lastBlocks = blocks;
    return silentMs >= timing.silenceMs;
}

void DeviceRecovery::loseDevice(juce::AudioIODevice& device)
{
    lost = LostDevice { device.getTypeName(), device.getName() };
    lostSetup = devices.getAudioDeviceSetup();
    silentMs = 0;

    // Closing stops the player, which ends the notes that were sounding.
    devices.closeAudioDevice();

    lookout->lookFor(makeType(lost->typeName), lost->deviceName);
    devices.sendChangeMessage();
}

// The type the device manager opens devices of: before any device was open, its first type,
// though it names none.
juce::String DeviceRecovery::currentTypeName() const
{
    auto* type = devices.getCurrentDeviceTypeObject();
    return type != nullptr ? type->getTypeName() : juce::String();
}

void DeviceRecovery::awaitFirstDevice()
{
    if (lost.has_value() || devices.getCurrentAudioDevice() != nullptr || devices.getCurrentDeviceTypeObject() == nullptr)
        return;

    lost = LostDevice { currentTypeName(), {} };
    lostSetup = devices.getAudioDeviceSetup();
    lookout->lookFor(makeType(lost->typeName), {});
}

void DeviceRecovery::openAgain()
{
    auto* type = devices.getCurrentDeviceTypeObject();
    if (type == nullptr || type->getTypeName() != lost->typeName)
        return stopWaiting();

    // The device manager's own list may have been read while the device was away.
    const auto wanted = lost->deviceName.isEmpty() ? juce::String() : lostSetup.outputDeviceName;
    if (const auto names = type->getDeviceNames(false); wanted.isEmpty() ? names.isEmpty() : ! names.contains(wanted))
        type->scanForDevices();

    auto setup = lostSetup;
    if (lost->deviceName.isEmpty())
        setup.outputDeviceName = type->getDeviceNames(false)[juce::jmax(0, type->getDefaultDeviceIndex(false))];
    devices.setAudioDeviceSetup(setup, false);

    if (devices.getCurrentAudioDevice() != nullptr)
        stopWaiting();
    else
        lookout->lookFor(makeType(lost->typeName), lost->deviceName); // gone again already
}

void DeviceRecovery::stopWaiting()
{
    lost.reset();
    lookout->lookFor(nullptr, {});
    lastBlocks = blocksPlayed();
    silentMs = 0;
    devices.sendChangeMessage();
}

} // namespace quillwave::standalone
