#include "JackDevice.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <pthread.h>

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

    juce::StringArray namesIn(const PortList& ports)
    {
        juce::StringArray names;
        if (ports != nullptr)
            for (auto** port = ports.get(); *port != nullptr; ++port)
                names.add(juce::String::fromUTF8(*port));
        return names;
    }

    juce::StringArray portNames(jack_client_t* client, const char* type, unsigned long flags)
    {
        return namesIn(PortList { jack_get_ports(client, nullptr, type, flags) });
    }

    juce::String clientOf(const juce::String& portName) { return portName.upToFirstOccurrenceOf(":", false, false); }

    // A client whose server went away is closed only once the JACK thread that said so has
    // finished (or after a grace time): closing cancels the client's threads, and one cancelled
    // while it still handles the server's last notifications leaves libjack's locks held for
    // good. Until then no client is opened either, as libjack's next open would close every such
    // client itself, under its owner's feet.
    constexpr juce::uint32 deadClientGraceMs = 2000;
    std::atomic<int> clientsAwaitingClose { 0 };

    // Sets its flag when the thread it belongs to ends.
    struct ThreadEnd
    {
        std::shared_ptr<std::atomic<bool>> reached;

        ~ThreadEnd()
        {
            if (reached != nullptr)
                reached->store(true);
        }
    };
    thread_local ThreadEnd threadEnd;

    jack_client_t* openClient(const juce::String& name)
    {
        if (clientsAwaitingClose.load() > 0)
            return nullptr;

        jack_status_t status {};
        return jack_client_open(name.toRawUTF8(), JackNoStartServer, &status);
    }
} // namespace

// ---- JackDeviceType -------------------------------------------------------------------------------

JackDeviceType::JackDeviceType(juce::String name, CycleMidi& midi)
    : juce::AudioIODeviceType(typeName), clientName(std::move(name)), cycleMidi(midi)
{
    jack_set_error_function(ignoreJackMessage);
    jack_set_info_function(ignoreJackMessage);
}

void JackDeviceType::scanForDevices()
{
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

juce::StringArray JackDeviceType::getDeviceNames(bool wantInputNames) const { return wantInputNames ? juce::StringArray() : destinations; }

int JackDeviceType::getDefaultDeviceIndex(bool forInput) const { return forInput || destinations.isEmpty() ? -1 : 0; }

int JackDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    return device == nullptr || asInput ? -1 : destinations.indexOf(device->getName());
}

bool JackDeviceType::hasSeparateInputsAndOutputs() const { return false; }

juce::AudioIODevice* JackDeviceType::createDevice(const juce::String& outputDeviceName, const juce::String&)
{
    if (! destinations.contains(outputDeviceName))
        return nullptr;

    if (outputDeviceName != connectionsDestination)
    {
        connections.forget();
        connectionsDestination = outputDeviceName;
    }

    auto device = std::make_unique<JackDevice>(outputDeviceName, *this, cycleMidi);
    return device->isValid() ? device.release() : nullptr;
}

// ---- JackDevice ------------------------------------------------------------------------------------

JackDevice::JackDevice(const juce::String& destination, JackDeviceType& owner, CycleMidi& midi)
    : juce::AudioIODevice(destination, JackDeviceType::typeName), type(owner), client(openClient(owner.clientName)), cycleMidi(midi)
{
    if (client == nullptr)
        return;

    for (std::size_t i = 0; i < outputs.size(); ++i)
        outputs[i] = jack_port_register(client, outputNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    midiInput = jack_port_register(client, midiInputName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);

    if (midiInput == nullptr || std::find(outputs.begin(), outputs.end(), nullptr) != outputs.end())
    {
        jack_client_close(client);
        client = nullptr;
        return;
    }

    jack_set_process_callback(client, processCallback, this);
    jack_set_thread_init_callback(client, nameProcessThread, nullptr);
    jack_on_info_shutdown(client, shutdownCallback, this);

    // The rest only asks the message thread to look again.
    jack_set_buffer_size_callback(
        client, [](jack_nframes_t, void* self) { return lookAgain(self); }, this);
    jack_set_sample_rate_callback(
        client, [](jack_nframes_t, void* self) { return lookAgain(self); }, this);
    jack_set_port_registration_callback(
        client, [](jack_port_id_t, int, void* self) { lookAgain(self); }, this);
    jack_set_port_connect_callback(client, connectionChanged, this);
}

JackDevice::~JackDevice()
{
    close();

    if (serverHasStopped() && client != nullptr)
    {
        if (! isTimerRunning())
            stoppedAt = juce::Time::getMillisecondCounter();
        while (! mayCloseDeadClient())
            juce::Thread::sleep(10);
        closeDeadClient();
    }
    else if (client != nullptr)
    {
        jack_client_close(client);

        // A server that went while it closed counted this client among those awaiting close;
        // after the close its notice can come no more.
        if (shutdown.load(std::memory_order_acquire) != Shutdown::none)
            --clientsAwaitingClose;
    }

    // JACK calls nothing here any more; only now may the pending update go.
    stopTimer();
    cancelPendingUpdate();
}

juce::StringArray JackDevice::getOutputChannelNames() { return { outputNames[0], outputNames[1] }; }

juce::StringArray JackDevice::getInputChannelNames() { return {}; }

juce::Array<double> JackDevice::getAvailableSampleRates() { return { getCurrentSampleRate() }; }

juce::Array<int> JackDevice::getAvailableBufferSizes() { return { getCurrentBufferSizeSamples() }; }

int JackDevice::getDefaultBufferSize() { return getCurrentBufferSizeSamples(); }

juce::String JackDevice::open(const juce::BigInteger&, const juce::BigInteger&, double, int)
{
    close();

    // A cycle cut short by a server that died may have left its events behind.
    cycleMidi.clear();

    if (client == nullptr || serverHasStopped() || jack_activate(client) != 0)
        return lastError = "The JACK server is not running";

    opened = true;
    lastError.clear();
    reportedBufferSize = getCurrentBufferSizeSamples();
    connectOutputs();
    type.connections.awaitAllPeers();
    restoreConnections();
    return {};
}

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

std::array<jack_port_t*, JackDevice::numOutputs + 1> JackDevice::ownPorts() const { return { outputs[0], outputs[1], midiInput }; }

std::vector<PortMemory::Connection> JackDevice::currentConnections() const
{
    std::vector<PortMemory::Connection> connections;
    for (auto* port : ownPorts())
        for (const auto& peer : namesIn(PortList { jack_port_get_all_connections(client, port) }))
            connections.push_back({ juce::String::fromUTF8(jack_port_short_name(port)), peer });
    return connections;
}

void JackDevice::restoreConnections()
{
    const auto peerExists = [this](const juce::String& peer) { return jack_port_by_name(client, peer.toRawUTF8()) != nullptr; };

    for (const auto& [ownPort, peer] : type.connections.update(currentConnections(), peerExists))
        for (auto* port : ownPorts())
            if (ownPort == jack_port_short_name(port))
            {
                if ((jack_port_flags(port) & JackPortIsOutput) != 0)
                    jack_connect(client, jack_port_name(port), peer.toRawUTF8());
                else
                    jack_connect(client, peer.toRawUTF8(), jack_port_name(port));
            }
}

void JackDevice::handleAsyncUpdate()
{
    if (serverHasStopped())
    {
        if (client != nullptr && ! isTimerRunning())
        {
            stoppedAt = juce::Time::getMillisecondCounter();
            startTimer(50);
        }
        return;
    }

    if (! opened)
        return;

    // A new rate prepares the processor again, as a host does; a new buffer size needs nothing
    // but telling.
    if (callback != nullptr && getCurrentSampleRate() != startedRate)
    {
        auto* current = callback;
        stop();
        start(current);
    }
    else if (getCurrentBufferSizeSamples() != reportedBufferSize)
    {
        type.deviceChanged();
    }
    reportedBufferSize = getCurrentBufferSizeSamples();

    restoreConnections();
}

void JackDevice::close()
{
    stop();

    if (opened && ! serverHasStopped())
        jack_deactivate(client);

    opened = false;
}

bool JackDevice::mayCloseDeadClient() const
{
    return reporterEnded->load() || juce::Time::getMillisecondCounter() - stoppedAt >= deadClientGraceMs;
}

void JackDevice::closeDeadClient()
{
    if (client == nullptr)
        return;

    jack_client_close(client);
    client = nullptr;
    outputs = {};
    midiInput = nullptr;
    opened = false;
    --clientsAwaitingClose;
}

void JackDevice::timerCallback()
{
    if (! mayCloseDeadClient())
        return;

    // Its owner finds out through getLastError() at its next look. Not through the device list's
    // notification: to that the device manager answers by opening another device, if a rescan
    // has already dropped this one from the list.
    stopTimer();
    closeDeadClient();
}

bool JackDevice::isOpen() { return opened; }

void JackDevice::start(juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == callback)
        return;

    stop();

    startedRate = getCurrentSampleRate();
    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart(this);

    const juce::SpinLock::ScopedLockType lock(callbackLock);
    callback = newCallback;
}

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

bool JackDevice::isPlaying() { return callback != nullptr && ! serverHasStopped(); }

// Only once the client is closed: whoever closes the device then waits for nothing.
juce::String JackDevice::getLastError() { return serverHasStopped() && client == nullptr ? stopReason() : lastError; }

juce::String JackDevice::stopReason() const { return "The JACK server stopped: " + juce::String::fromUTF8(shutdownReason.data()); }

bool JackDevice::serverHasStopped() const noexcept { return shutdown.load(std::memory_order_acquire) == Shutdown::done; }

int JackDevice::getCurrentBufferSizeSamples() { return client != nullptr ? int(jack_get_buffer_size(client)) : 0; }

double JackDevice::getCurrentSampleRate() { return client != nullptr ? double(jack_get_sample_rate(client)) : 0.0; }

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
    if (client == nullptr)
        return 0;

    jack_latency_range_t range {};
    jack_port_get_latency_range(outputs[0], JackPlaybackLatency, &range);
    return int(range.max);
}

int JackDevice::getInputLatencyInSamples() { return 0; }

// Once, as JACK's process thread starts: a name that tools (and the tests) tell it apart by.
void JackDevice::nameProcessThread(void*) { pthread_setname_np(pthread_self(), "JACK process"); }

int JackDevice::processCallback(jack_nframes_t numFrames, void* device) { return static_cast<JackDevice*>(device)->process(numFrames); }

void JackDevice::shutdownCallback(jack_status_t, const char* reason, void* device)
{
    auto& self = *static_cast<JackDevice*>(device);

    // The reason is written once, before anyone may read it.
    auto expected = Shutdown::none;
    if (! self.shutdown.compare_exchange_strong(expected, Shutdown::writing))
        return;
    std::strncpy(self.shutdownReason.data(), reason != nullptr ? reason : "", self.shutdownReason.size() - 1);
    ++clientsAwaitingClose;
    threadEnd.reached = self.reporterEnded;
    self.shutdown.store(Shutdown::done, std::memory_order_release);

    {
        const juce::SpinLock::ScopedLockType lock(self.callbackLock);
        if (self.callback != nullptr)
            self.callback->audioDeviceError(self.stopReason());
    }

    self.triggerAsyncUpdate();
}

int JackDevice::lookAgain(void* device)
{
    static_cast<JackDevice*>(device)->triggerAsyncUpdate();
    return 0;
}

void JackDevice::connectionChanged(jack_port_id_t a, jack_port_id_t b, int connected, void* device)
{
    auto& self = *static_cast<JackDevice*>(device);
    const auto isMidiInput = [&self](jack_port_id_t port) { return jack_port_by_id(self.client, port) == self.midiInput; };

    if (connected == 0 && (isMidiInput(a) || isMidiInput(b)))
        self.midiPeerLeft.store(true, std::memory_order_release);

    lookAgain(device);
}

int JackDevice::process(jack_nframes_t numFrames)
{
    std::array<float*, numOutputs> channels {};
    for (std::size_t i = 0; i < outputs.size(); ++i)
        channels[i] = static_cast<float*>(jack_port_get_buffer(outputs[i], numFrames));

    // Before this cycle's events, which come from the peers still connected.
    if (midiPeerLeft.exchange(false, std::memory_order_acq_rel))
        cycleMidi.addReleaseOfEveryNote(0);

    auto* midiBuffer = jack_port_get_buffer(midiInput, numFrames);
    const auto numEvents = jack_midi_get_event_count(midiBuffer);
    for (std::uint32_t i = 0; i < numEvents; ++i)
    {
        jack_midi_event_t event {};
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

    cycleMidi.clear();
    return 0;
}

} // namespace quillwave::standalone
