#pragma once

#include "ClapEditor.h"
#include "ClapMessageThread.h"

#include "clap/ext/audio-ports.h"
#include "clap/ext/latency.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/ext/thread-check.h"
#include "clap/plugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace quillwave::clap
{

// CLAP 1.2's tail extension, which the 1.1 headers lack: the same ID and layout in every host
// that asks for it.
inline constexpr const char* tailExtensionId = "clap.tail";
struct TailExtension
{
    std::uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
};

// One instance of the plug-in as a CLAP host sees it, around the processor the other formats
// wrap (through juce::AudioProcessor, as JUCE's own wrappers do). The host calls it through
// `plugin`, whose plugin_data points back here.
class ClapPlugin final : private juce::AudioProcessorListener
{
public:
    ClapPlugin(const clap_plugin_descriptor_t& descriptor, const clap_host_t& host);
    ~ClapPlugin() override;

    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }

    // The stable CLAP ID of a parameter: the VST3's, so that automation means the same in both.
    static clap_id idOf(const juce::AudioProcessorParameter& parameter);

private:
    bool activate(double sampleRate, std::uint32_t maxFrames);
    void deactivate();
    clap_process_status process(const clap_process_t& process);
    const void* extension(const char* id) const;

    // The host's events, in the order and at the frames it gives them: parameter values split
    // the block there; notes and MIDI go to the processor at their frame.
    void renderWithEvents(float* const* outputs, std::uint32_t numFrames, const clap_input_events_t* events);
    void render(float* const* outputs, std::uint32_t from, std::uint32_t to);
    void addMidi(const clap_event_header_t& event, int position);
    void applyParameterEvents(const clap_input_events_t* events);
    void setParameter(clap_id id, double value);
    void notifyParameterListeners();

    // What the editor does to a parameter, for the host: queued on JUCE's message thread, handed
    // over in the next process call or flush.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void queueForHost(std::uint16_t type, int index, double value);
    void sendQueuedToHost(const clap_output_events_t* out);

    std::size_t indexOfId(clap_id id) const noexcept; // parameters.size() when none has it
    juce::RangedAudioParameter* parameterWithId(clap_id id) const;
    bool fillInfo(std::uint32_t index, clap_param_info_t& info) const;
    bool valueToText(clap_id id, double value, char* text, std::uint32_t size) const;
    bool textToValue(clap_id id, const char* text, double& value) const;
    bool saveState(const clap_ostream_t& stream);
    bool loadState(const clap_istream_t& stream);

    // Where the host says a call came from, when it can tell (its thread-check extension): a
    // call made on the wrong thread is refused rather than raced. Without it, calls are trusted.
    bool onMainThread() const { return threadCheck == nullptr || threadCheck->is_main_thread(&host); }
    bool onAudioThread() const { return threadCheck == nullptr || threadCheck->is_audio_thread(&host); }

    const clap_host_t& host;
    const clap_host_thread_check_t* threadCheck = nullptr;
    clap_plugin_t plugin {};

    // JUCE's libraries for as long as an instance lives.
    juce::ScopedJuceInitialiser_GUI libraryInitialiser;
    ClapMessageThread messageThread;

    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ClapEditor> editor;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<clap_id> parameterIds; // each parameter's, worked out once: the audio thread looks them up

    // A parameter the host set on the audio thread has its value at once, and its listeners (the
    // editor, the saved state's copy) are told on the main thread, where telling them may lock.
    std::unique_ptr<std::atomic<bool>[]> listenersOwed;
    std::atomic<bool> anyListenersOwed { false };
    bool tellingListenersOfTheHost = false; // their answers are no news to the host

    struct HostBound
    {
        std::uint16_t type;
        clap_id id;
        double value;
    };
    static constexpr int hostBoundCapacity = 256;
    std::array<HostBound, hostBoundCapacity> hostBound {};
    juce::AbstractFifo hostBoundFifo { hostBoundCapacity };
    juce::SpinLock hostBoundWriting; // the editor's thread and the host's (a state it loads) both write
    const clap_host_params_t* hostParams = nullptr;
    juce::MidiBuffer midi;
    bool active = false;
    double activeSampleRate = 0.0;

    static const clap_plugin_audio_ports_t audioPorts;
    static const clap_plugin_note_ports_t notePorts;
    static const clap_plugin_params_t params;
    static const clap_plugin_state_t state;
    static const clap_plugin_latency_t latency;
    static const TailExtension tail;
    static const clap_plugin_gui_t gui;
};

} // namespace quillwave::clap
