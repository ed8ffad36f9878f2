/*
 * Offers other JACK clients as output devices and plays into the chosen one. The device type scans
 * with a short-lived client, and each device opens a client of its own, registers its ports and
 * hands JACK its callbacks. Opening activates the client and wires the outputs; starting then
 * installs the JUCE callback that the process cycle calls. That pointer is shared with JACK's
 * threads and swapped under a spin lock. MIDI that arrives on the port is gathered into the shared
 * cycle buffer before rendering and dropped at the end of the cycle.
 */
#include "JackDevice.h"

#include <jack/midiport.h>

#include <algorithm>
#include <memory>

namespace quillwave::standalone
{
namespace
{
    constexpr std::array<const char*, 2> outputNames { "out_1", "out_2" };
    constexpr const char* midiInputName = "midi_in";

    // The app only ever asks a running server; without one JACK would print connection errors
    // on every scan.
    void ignoreJackMessage(const char*) {}

    struct FreePortList
    {
        void operator()(const char** ports) const noexcept { jack_free(ports); }
    };
    using PortList = std::unique_ptr<const char*, FreePortList>;

    juce::StringArray portNames(jack_client_t* client, const char* type, unsigned long flags)
    {
        juce::StringArray names;
        // JACK returns a null-terminated array, or null when no port matches, which gives an empty
        // list here.
        if (const PortList ports { jack_get_ports(client, nullptr, type, flags) })
            for (auto** port = ports.get(); *port != nullptr; ++port)
                names.add(juce::String::fromUTF8(*port));
        return names;
    }

    // JACK port names read client:port, so "system:playback_1" gives "system".
    juce::String clientOf(const juce::String& portName) { return portName.upToFirstOccurrenceOf(":", false, false); }

    jack_client_t* openClient(const juce::String& name)
    {
        jack_status_t status {};
        return jack_client_open(name.toRawUTF8(), JackNoStartServer, &status);
    }
} // namespace

// ---- JackDeviceType -------------------------------------------------------------------------------

JackDeviceType::JackDeviceType(juce::String name, CycleMidi& midi)
    : juce::AudioIODeviceType(typeName), clientName(std::move(name)), cycleMidi(midi)
{
    // These handlers apply to the whole process, not to one client.
    jack_set_error_function(ignoreJackMessage);
    jack_set_info_function(ignoreJackMessage);
}

void JackDeviceType::scanForDevices()
{
    // Cleared before the probe opens, so that a scan without a server leaves no stale names.
    destinations.clear();

    auto* probe = openClient(clientName + "-scan");
    if (probe == nullptr)
        return;

    // Clients with audio inputs, the sound card ("system") first.
    for (const unsigned long flags : { JackPortIsInput | JackPortIsPhysical, int(JackPortIsInput) })
        for (const auto& port : portNames(probe, JACK_DEFAULT_AUDIO_TYPE, flags))
            if (const auto owner = clientOf(port); owner != clientName)
                destinations.addIfNotAlreadyThere(owner);

    jack_client_close(probe);
}

// Only outputs are offered as devices; the MIDI port is not listed as an input.
juce::StringArray JackDeviceType::getDeviceNames(bool wantInputNames) const { return wantInputNames ? juce::StringArray() : destinations; }

// Index 0 is a client with physical inputs if the scan found one, as those are added first; -1
// means no device.
int JackDeviceType::getDefaultDeviceIndex(bool forInput) const { return forInput || destinations.isEmpty() ? -1 : 0; }

int JackDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    return device == nullptr || asInput ? -1 : destinations.indexOf(device->getName());
}

bool JackDeviceType::hasSeparateInputsAndOutputs() const { return false; }

juce::AudioIODevice* JackDeviceType::createDevice(const juce::String& outputDeviceName, const juce::String&)
{
    // Only names from the latest scan can be created. Ownership of the device passes to the
    // caller.
    if (! destinations.contains(outputDeviceName))
        return nullptr;

    auto device = std::make_unique<JackDevice>(outputDeviceName, clientName, cycleMidi);
    return device->isValid() ? device.release() : nullptr;
}

// ---- JackDevice ------------------------------------------------------------------------------------

JackDevice::JackDevice(const juce::String& destination, const juce::String& clientName, CycleMidi& midi)
    : juce::AudioIODevice(destination, JackDeviceType::typeName), client(openClient(clientName)), cycleMidi(midi)
{
    if (client == nullptr)
        return;

    for (std::size_t i = 0; i < outputs.size(); ++i)
        outputs[i] = jack_port_register(client, outputNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    midiInput = jack_port_register(client, midiInputName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);

    // One missing port makes the whole device unusable. Closing the client also drops the ports
    // that were registered, and the null pointer keeps the destructor from closing it twice.
    if (midiInput == nullptr || std::find(outputs.begin(), outputs.end(), nullptr) != outputs.end())
    {
        jack_client_close(client);
        client = nullptr;
        return;
    }

    // Both callbacks have to be set before the client is activated, which open() does later.
    jack_set_process_callback(client, processCallback, this);
    jack_on_info_shutdown(client, shutdownCallback, this);
}

JackDevice::~JackDevice()
{
    close();
    if (client != nullptr)
        jack_client_close(client);
}

juce::StringArray JackDevice::getOutputChannelNames() { return { outputNames[0], outputNames[1] }; }

juce::StringArray JackDevice::getInputChannelNames() { return {}; }

// The server dictates rate and block size, so each list holds just the current value.
juce::Array<double> JackDevice::getAvailableSampleRates() { return { getCurrentSampleRate() }; }

juce::Array<int> JackDevice::getAvailableBufferSizes() { return { getCurrentBufferSizeSamples() }; }

int JackDevice::getDefaultBufferSize() { return getCurrentBufferSizeSamples(); }

// Ignores the requested channels, rate and block size. An empty string means success; an error
// text is also kept for getLastError().
juce::String JackDevice::open(const juce::BigInteger&, const juce::BigInteger&, double, int)
{
    close();

    if (client == nullptr || jack_activate(client) != 0)
        return lastError = "The JACK server is not running";

    opened = true;
    lastError.clear();
    // Has to follow activation, as JACK refuses connections for an inactive client.
    connectOutputs();
    return {};
}

// Connects output i to the destination's input i, with the index capped at the last input. With
// two inputs, outputs 0 and 1 go to inputs 0 and 1; with one input, min(1, 0) = 0 sends both
// there. Without inputs the device stays open but unconnected.
void JackDevice::connectOutputs()
{
    juce::StringArray inputs;
    for (const auto& port : portNames(client, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput))
        if (clientOf(port) == getName())
            inputs.add(port);

    if (inputs.isEmpty())
        return;

    // A mono destination takes both outputs.
    for (std::size_t i = 0; i < outputs.size(); ++i)
        jack_connect(client, jack_port_name(outputs[i]), inputs[juce::jmin(int(i), inputs.size() - 1)].toRawUTF8());
}

void JackDevice::close()
{
    // The callback is told of the stop before the client is deactivated. Deactivation also breaks
    // the port connections, which is why open() makes them anew.
    stop();

    if (opened)
        jack_deactivate(client);

    opened = false;
}

bool JackDevice::isOpen() { return opened; }

void JackDevice::start(juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == callback)
        return;

    stop();

    // Prepared before it is installed, so process() never calls an unprepared callback, and
    // outside the lock, so the audio thread misses the lock only during the pointer assignment.
    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart(this);

    const juce::SpinLock::ScopedLockType lock(callbackLock);
    callback = newCallback;
}

// Taking the lock waits for a cycle that is still rendering. Once the pointer is swapped out no
// later cycle can reach the callback, so it can be told of the stop without holding the lock.
void JackDevice::stop()
{
    juce::AudioIODeviceCallback* previous = nullptr;
    {
        const juce::SpinLock::ScopedLockType lock(callbackLock);
        std::swap(previous, callback);
    }

    if (previous != nullptr)
        previous->audioDeviceStopped();
}

bool JackDevice::isPlaying() { return callback != nullptr; }

juce::String JackDevice::getLastError() { return lastError; }

int JackDevice::getCurrentBufferSizeSamples() { return client != nullptr ? int(jack_get_buffer_size(client)) : 0; }

double JackDevice::getCurrentSampleRate() { return client != nullptr ? double(jack_get_sample_rate(client)) : 0.0; }

// JACK's default audio type carries 32-bit float samples.
int JackDevice::getCurrentBitDepth() { return 32; }

juce::BigInteger JackDevice::getActiveOutputChannels() const
{
    juce::BigInteger channels;
    channels.setRange(0, int(outputs.size()), true);
    return channels;
}

juce::BigInteger JackDevice::getActiveInputChannels() const { return {}; }

int JackDevice::getOutputLatencyInSamples()
{
    jack_latency_range_t range {};
    jack_port_get_latency_range(outputs[0], JackPlaybackLatency, &range);
    return int(range.max);
}

int JackDevice::getInputLatencyInSamples() { return 0; }

int JackDevice::processCallback(jack_nframes_t numFrames, void* device) { return static_cast<JackDevice*>(device)->process(numFrames); }

// Holding the lock keeps stop() from taking the callback away while it is being told. The stored
// error is also what DeviceRecovery reads as a failed device.
void JackDevice::shutdownCallback(jack_status_t, const char* reason, void* device)
{
    auto& self = *static_cast<JackDevice*>(device);
    const juce::SpinLock::ScopedLockType lock(self.callbackLock);
    self.lastError = "The JACK server stopped: " + juce::String::fromUTF8(reason);

    if (self.callback != nullptr)
        self.callback->audioDeviceError(self.lastError);
}

int JackDevice::process(jack_nframes_t numFrames)
{
    std::array<float*, numOutputs> channels {};
    // JACK's port buffers are valid for this cycle only, so they are fetched afresh each time.
    for (std::size_t i = 0; i < outputs.size(); ++i)
        channels[i] = static_cast<float*>(jack_port_get_buffer(outputs[i], numFrames));

    auto* midiBuffer = jack_port_get_buffer(midiInput, numFrames);
    const auto numEvents = jack_midi_get_event_count(midiBuffer);
    for (std::uint32_t i = 0; i < numEvents; ++i)
    {
        jack_midi_event_t event {};
        // The event time is a frame offset within this cycle.
        if (jack_midi_event_get(&event, midiBuffer, i) == 0)
            cycleMidi.add(event.buffer, int(event.size), int(event.time));
    }

    {
        // Never wait on the audio thread: while start() or stop() swaps the callback, this cycle
        // stays silent.
        const juce::SpinLock::ScopedTryLockType lock(callbackLock);

        if (lock.isLocked() && callback != nullptr)
            callback->audioDeviceIOCallbackWithContext(nullptr, 0, channels.data(), int(numOutputs), int(numFrames), {});
        else
            for (auto* channel : channels)
                juce::FloatVectorOperations::clear(channel, int(numFrames));
    }

    // Runs after a silent cycle too; otherwise its events would sound in the next one at the wrong
    // offsets.
    cycleMidi.clear();
    return 0;
}

} // namespace quillwave::standalone
