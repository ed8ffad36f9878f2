#pragma once

// A minimal CLAP host on nothing but CLAP's headers: it loads a module as a DAW does (dlopen,
// clap_entry, the plug-in factory) and drives one instance at a time, for quillwave-render, the
// tests and the benchmark.
#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/latency.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/ext/thread-check.h"
#include "clap/host.h"
#include "clap/plugin-factory.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace claphost
{

// A loaded module, initialised through its entry; throws std::runtime_error if it cannot be.
class Module
{
public:
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const clap_plugin_entry_t& entry() const { return *pluginEntry; }
    const clap_plugin_factory_t& factory() const { return *pluginFactory; }
    std::vector<const clap_plugin_descriptor_t*> descriptors() const;

private:
    void* handle = nullptr;
    const clap_plugin_entry_t* pluginEntry = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
};

// The events of one block, in the order they were added.
class InputEvents
{
public:
    InputEvents();

    void addNote(std::uint16_t type, std::uint32_t time, std::int16_t key, double velocity, std::int16_t channel = 0);
    void addParameter(std::uint32_t time, clap_id id, double value);
    void addMidi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void clear() { events.clear(); }

    const clap_input_events_t* list() const { return &inputList; }

private:
    union Event
    {
        clap_event_header_t header;
        clap_event_note_t note;
        clap_event_param_value_t parameter;
        clap_event_midi_t midi;
    };
    std::vector<Event> events;
    clap_input_events_t inputList {};
};

// The threads a host calls its main and its audio thread, told to a plug-in that asks (CLAP's
// thread-check); a host made without them offers no thread-check.
struct ThreadRoles
{
    std::thread::id main;
    std::thread::id audio;
};

// One instance, created, initialised and (by default) activated and processing at 48 kHz.
class Instance
{
public:
    Instance(const Module& module, const char* pluginId, std::optional<ThreadRoles> threadRoles = std::nullopt);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin_t& plugin() const { return *instance; }

    template <typename Extension>
    const Extension* extension(const char* id) const
    {
        return static_cast<const Extension*>(instance->get_extension(instance, id));
    }

    bool activate(double sampleRate = 48000.0, std::uint32_t maxFrames = 4096);
    void deactivate();

    // One block, from silent inputs for a plug-in that has any, its first output port's first
    // two channels (or its one, twice) into left and right; the process call's status.
    clap_process_status process(std::uint32_t numFrames, const InputEvents& events, std::vector<float>& left, std::vector<float>& right);

    // The process call alone, into the buffers the last process call made: what a host's audio
    // thread does, allocating nothing itself.
    clap_process_status processPrepared(std::uint32_t numFrames, const InputEvents& events);

    std::optional<std::vector<std::uint8_t>> saveState() const;
    bool loadState(const std::vector<std::uint8_t>& bytes) const;

    double parameterValue(clap_id id) const;

    // Runs the plug-in's main-thread callback if it asked for one since the last time; whether it had.
    bool runRequestedCallback();

    // What the plug-in told the host of its parameters (from its editor): in the process calls
    // and in a flush, which the host makes when asked (and here whenever the test calls it).
    struct ParameterNews
    {
        std::uint16_t type;
        clap_id id;
        double value;
        bool operator==(const ParameterNews& other) const { return type == other.type && id == other.id && value == other.value; }
    };
    std::vector<ParameterNews> flush();
    std::vector<ParameterNews> takeProcessNews();
    bool flushWasRequested() { return flushRequested.exchange(false); }
    void requestFlush() { flushRequested = true; }

private:
    const void* hostExtension(const char* id) const;

    clap_host_t host {};
    std::optional<ThreadRoles> roles;
    clap_host_thread_check_t threadCheck {};
    const clap_plugin_t* instance = nullptr;
    bool active = false;
    std::atomic<bool> callbackRequested { false }; // asked for from any thread
    std::atomic<bool> flushRequested { false };
    std::vector<ParameterNews> processNews; // written on the audio thread, with room made beforehand
    // Buffers for each of the plug-in's audio ports, as wide as it asks, silent going in.
    struct Ports
    {
        std::vector<std::uint32_t> widths;
        std::vector<std::vector<float>> channels;
        std::vector<std::vector<float*>> pointers;
        std::vector<clap_audio_buffer_t> buffers;

        void prepare(std::uint32_t numFrames);
    };
    Ports inputs, outputs;
};

} // namespace claphost
