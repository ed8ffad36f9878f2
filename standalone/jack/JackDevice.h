#pragma once

#include "CycleMidi.h"
#include "PortMemory.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace quillwave::standalone
{

// JACK as an audio device type for the app. One JACK client carries the two audio outputs
// ("out_1", "out_2", named as JUCE's own JACK device names them) and a MIDI input ("midi_in")
// that patchbays can route; JUCE 7's JACK device has no MIDI. Each cycle's MIDI events reach the
// audio callback through a CycleMidi, at their frames within the cycle.
// A connection of the MIDI input that goes away (a cable pulled, a sequencer quit) lets go of
// every note: the note-offs of what it held will never come.
//
// The devices it offers are the JACK clients that take audio (e.g. "system"): the outputs are
// connected to the chosen client's first two inputs when the device opens. On the next server
// after one that went away, the connections its ports had then are made again as their peers
// appear.
//
// When the server goes away the device reports it through getLastError(), once its client is
// closed; whoever owns the device closes it and opens a new one on the next server.
class JackDeviceType final : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "JACK";

    JackDeviceType(juce::String clientName, CycleMidi& cycleMidi);

    void scanForDevices() override;
    juce::StringArray getDeviceNames(bool wantInputNames = false) const override;
    int getDefaultDeviceIndex(bool forInput) const override;
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    friend class JackDevice;
    void deviceChanged() { callDeviceChangeListeners(); }

    juce::String clientName;
    CycleMidi& cycleMidi;
    juce::StringArray destinations;

    // Of the last device, for the next one to the same destination.
    juce::String connectionsDestination;
    PortMemory connections;
};

class JackDevice final : public juce::AudioIODevice, private juce::AsyncUpdater, private juce::Timer
{
public:
    // Registers the client and its ports; isValid() tells whether a JACK server answered.
    JackDevice(const juce::String& destination, JackDeviceType& type, CycleMidi& cycleMidi);
    ~JackDevice() override;

    bool isValid() const noexcept { return client != nullptr; }

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                      int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start(juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;

private:
    static void nameProcessThread(void*);
    static int processCallback(jack_nframes_t numFrames, void* device);
    static void shutdownCallback(jack_status_t, const char* reason, void* device);
    static int lookAgain(void* device);
    static void connectionChanged(jack_port_id_t a, jack_port_id_t b, int connected, void* device);
    int process(jack_nframes_t numFrames);

    // JACK's notifications (new sizes and rates, ports and connections) reach the message thread
    // here.
    void handleAsyncUpdate() override;
    void timerCallback() override; // waits to close the client of a server that went away
    bool mayCloseDeadClient() const;
    void closeDeadClient();
    juce::String stopReason() const;

    void connectOutputs();
    void restoreConnections();
    std::vector<PortMemory::Connection> currentConnections() const;
    bool serverHasStopped() const noexcept;

    static constexpr std::size_t numOutputs = 2;
    std::array<jack_port_t*, numOutputs + 1> ownPorts() const;

    JackDeviceType& type;
    jack_client_t* client = nullptr;
    std::array<jack_port_t*, numOutputs> outputs {};
    jack_port_t* midiInput = nullptr;
    CycleMidi& cycleMidi;

    juce::SpinLock callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    bool opened = false;
    juce::String lastError; // of opening; the message thread's alone
    double startedRate = 0.0;
    int reportedBufferSize = 0;

    // Set on JACK's notification thread when a peer of the MIDI input goes; the next cycle lets
    // go of the notes it may have left held.
    std::atomic<bool> midiPeerLeft { false };

    // Set on JACK's thread when the server goes away.
    enum class Shutdown
    {
        none,
        writing,
        done
    };
    std::atomic<Shutdown> shutdown { Shutdown::none };
    std::array<char, 256> shutdownReason {};
    std::shared_ptr<std::atomic<bool>> reporterEnded = std::make_shared<std::atomic<bool>>(false); // its thread has finished
    juce::uint32 stoppedAt = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JackDevice)
};

} // namespace quillwave::standalone
