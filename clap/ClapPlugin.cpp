/*
 * Turns a CLAP host's C calls into calls on a juce::AudioProcessor. Function pointers find their
 * instance through plugin_data, and the static tables at the end serve the extensions. A process
 * call renders in spans between parameter changes, then hands over what the editor queued.
 * Parameter news travels two ways: a value from the host is set at once and flagged, and listeners
 * hear of it on the main thread; a change by the editor enters a fixed-size queue that process or
 * flush empties. Rendering needs a successful activate first.
 */
#include "ClapPlugin.h"

#include "ClapState.h"
#include "ComponentState.h"

#include "clap/events.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Declared at global scope, outside the namespace, because it is defined there; the constructor
// takes ownership of what it returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace quillwave::clap
{
namespace
{
    // Valid only for a plugin struct whose plugin_data the constructor has set to the instance.
    ClapPlugin& self(const clap_plugin_t* plugin) { return *static_cast<ClapPlugin*>(plugin->plugin_data); }

    // Room for the notes and controllers of a busy block, reserved before processing starts.
    constexpr std::size_t midiBytesPerBlock = 8192;

    // A state larger than this is no state of ours.
    constexpr std::size_t maxStateBytes = 1 << 20;

    // Cuts the text to fit and always ends it with a zero. The early return matters: with a size
    // of 0, size - 1 would wrap round and write far outside the buffer.
    void copyText(const juce::String& text, char* destination, std::size_t size)
    {
        if (size == 0)
            return;
        text.copyToUTF8(destination, size);
        destination[size - 1] = '\0';
    }

    // Maps 0 to 1 onto 0 to 127, rounded: 0.8 gives 101.6 and so 102. Values outside the range are
    // clamped first, so 1.5 gives 127.
    juce::uint8 midiVelocity(double velocity) { return juce::MidiMessage::floatValueToMidiByte(float(std::clamp(velocity, 0.0, 1.0))); }
} // namespace

clap_id ClapPlugin::idOf(const juce::AudioProcessorParameter& parameter)
{
    // As JUCE's VST3 wrapper makes its parameter IDs (hosts that dislike negative IDs included).
    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(&parameter);
    // A parameter without an ID of its own falls back to its index, so its CLAP ID changes if
    // parameters are reordered. Clearing the top bit keeps the result non-negative when read as
    // signed: a hash of -1 becomes 0x7fffffff.
    const auto hash = static_cast<std::uint32_t>(withId != nullptr ? withId->getParameterID().hashCode() : parameter.getParameterIndex());
    return hash & 0x7fffffffu;
}

ClapPlugin::ClapPlugin(const clap_plugin_descriptor_t& descriptor, const clap_host_t& hostToUse)
    : host(hostToUse), processor(::createPluginFilter())
{
    // Only ranged parameters are shown to the host, as all conversions here need a
    // NormalisableRange. A position in this vector may therefore differ from JUCE's own parameter
    // index.
    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            parameters.push_back(ranged);
    // Filled in the same order, so one position serves parameters, parameterIds and listenersOwed
    // alike. None of the three may change size or order afterwards.
    for (const auto* parameter : parameters)
        parameterIds.push_back(idOf(*parameter));
    // make_unique value-initialises the array, so no listener is owed anything at the start.
    listenersOwed = std::make_unique<std::atomic<bool>[]>(parameters.size());
    hostParams =
        host.get_extension != nullptr ? static_cast<const clap_host_params_t*>(host.get_extension(&host, CLAP_EXT_PARAMS)) : nullptr;
    if (const auto* check = host.get_extension != nullptr
                                ? static_cast<const clap_host_thread_check_t*>(host.get_extension(&host, CLAP_EXT_THREAD_CHECK))
                                : nullptr;
        check != nullptr && check->is_main_thread != nullptr && check->is_audio_thread != nullptr)
        threadCheck = check;
    // Done once the parameter tables are complete, because the callbacks search them.
    processor->addListener(this);

    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [](const clap_plugin_t*) { return true; };
    // Deletes the instance and, with it, the plugin struct the host's pointer refers to, so
    // nothing may touch p afterwards.
    plugin.destroy = [](const clap_plugin_t* p) { delete &self(p); };
    plugin.activate = [](const clap_plugin_t* p, double rate, std::uint32_t, std::uint32_t maxFrames)
    { return self(p).activate(rate, maxFrames); };
    plugin.deactivate = [](const clap_plugin_t* p) { self(p).deactivate(); };
    // Starting succeeds only after a successful activate; there is no separate processing state to
    // keep.
    plugin.start_processing = [](const clap_plugin_t* p) { return self(p).active; };
    plugin.stop_processing = [](const clap_plugin_t*) {};
    plugin.reset = [](const clap_plugin_t* p)
    {
        // Before activation the processor has not been prepared, so there is nothing to reset.
        if (self(p).active)
            self(p).processor->reset();
    };
    plugin.process = [](const clap_plugin_t* p, const clap_process_t* process)
    { return process != nullptr ? self(p).process(*process) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [](const clap_plugin_t* p, const char* id) { return id != nullptr ? self(p).extension(id) : nullptr; };
    plugin.on_main_thread = [](const clap_plugin_t* p) { self(p).notifyParameterListeners(); };
}

ClapPlugin::~ClapPlugin()
{
    // The editor must go while the processor still exists, since its holder calls
    // editorBeingDeleted on the processor.
    editor = nullptr; // a host that forgot to destroy its window's contents
    processor->removeListener(this);
    deactivate();
    // Released by hand so that it dies after the listener is removed, and while JUCE's initialiser
    // and message thread are still there.
    processor = nullptr;
}

bool ClapPlugin::activate(double sampleRate, std::uint32_t maxFrames)
{
    // The rates audio interfaces run at; the engine is made and tested for no others.
    constexpr double lowestRate = 8000.0, highestRate = 768000.0;
    // Writing the range test as a negation also refuses NaN, for which both comparisons are false.
    // The two limits themselves pass, and a second activate without a deactivate between is
    // refused.
    if (active || ! (sampleRate >= lowestRate && sampleRate <= highestRate) || maxFrames == 0 || ! onMainThread())
        return false;

    // The cap of 1,048,576 frames keeps the conversion to int in range.
    processor->setRateAndBufferSizeDetails(sampleRate, int(std::min<std::uint32_t>(maxFrames, 1u << 20)));
    processor->prepareToPlay(sampleRate, processor->getBlockSize());
    // Reserved here, off the audio thread, so that adding events during a block need not allocate
    // until this room is used up.
    midi.ensureSize(midiBytesPerBlock);
    activeSampleRate = sampleRate;
    // Set last, because process and reset take it as the sign that preparation is complete.
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    // Harmless when already inactive, which lets the destructor call it whatever the host did
    // before.
    if (! active || ! onMainThread())
        return;
    processor->releaseResources();
    active = false;
}

clap_process_status ClapPlugin::process(const clap_process_t& process)
{
    if (! active || ! onAudioThread())
        return CLAP_PROCESS_ERROR;

    // With no frames there is nothing to render, so this comes before the buffer checks: such a
    // call may bring no outputs at all.
    if (process.frames_count == 0)
    {
        applyParameterEvents(process.in_events);
        return CLAP_PROCESS_CONTINUE;
    }

    // Rendering writes straight into the first two 32-bit channels of port 0, so each pointer on
    // the way there is checked first. A host that offers only 64-bit buffers gets an error.
    if (process.audio_outputs_count < 1 || process.audio_outputs == nullptr || process.audio_outputs[0].data32 == nullptr
        || process.audio_outputs[0].channel_count < 2 || process.audio_outputs[0].data32[0] == nullptr
        || process.audio_outputs[0].data32[1] == nullptr)
        return CLAP_PROCESS_ERROR;

    renderWithEvents(process.audio_outputs[0].data32, process.frames_count, process.in_events);
    sendQueuedToHost(process.out_events);

    // A relaxed read will do for a hint; the exchange in notifyParameterListeners does the
    // ordering. The flag stays up until that runs, so later blocks ask again.
    if (anyListenersOwed.load(std::memory_order_relaxed))
        host.request_callback(&host);
    return CLAP_PROCESS_CONTINUE;
}

// Example with 512 frames: a note at 100 is stored at position 100. A parameter value at 256
// renders frames 0 to 255 with that note, then takes effect. A note at 300 is stored at 300 - 256
// = 44, and the last render covers 256 to 511.
void ClapPlugin::renderWithEvents(float* const* outputs, std::uint32_t numFrames, const clap_input_events_t* events)
{
    midi.clear();
    std::uint32_t rendered = 0;

    const auto count = events != nullptr ? events->size(events) : 0;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto* event = events->get(events, i);
        if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID)
            continue;

        // An event before one already handled counts at the frame reached; one beyond the
        // block's end counts at its end, where only a parameter value has anything to change.
        const auto frame = std::clamp(event->time, rendered, numFrames);

        if (event->type == CLAP_EVENT_PARAM_VALUE && event->size >= sizeof(clap_event_param_value_t))
        {
            // Rendered before the value is set, so that the earlier frames still sound with the
            // old one. Several values at the same frame cost one render, as the later spans are
            // empty.
            render(outputs, rendered, frame);
            rendered = frame;
            const auto& change = *reinterpret_cast<const clap_event_param_value_t*>(event);
            setParameter(change.param_id, change.value);
        }
        else if (frame < numFrames)
        {
            // Positions count from the start of the span still to be rendered, not from the start
            // of the block.
            addMidi(*event, int(frame - rendered));
        }
    }

    // The rest of the block after the last parameter change, or the whole block when there was
    // none.
    render(outputs, rendered, numFrames);
}

void ClapPlugin::render(float* const* outputs, std::uint32_t from, std::uint32_t to)
{
    // An empty span leaves midi untouched, so notes waiting at its start are kept for the next
    // span that has frames.
    if (to <= from)
        return;

    // The buffer only refers to the host's memory, offset to the span's first frame; nothing is
    // copied back afterwards.
    float* channels[] = { outputs[0] + from, outputs[1] + from };
    juce::AudioBuffer<float> buffer(channels, 2, int(to - from));
    processor->processBlock(buffer, midi);
    // Without this the next span of the same block would play these notes again.
    midi.clear();
}

// Turns a CLAP note or raw MIDI event into a MIDI message for the next span. Each case checks the
// event's stated size before the cast, so a short event is dropped rather than read past its end.
void ClapPlugin::addMidi(const clap_event_header_t& event, int position)
{
    switch (event.type)
    {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
        case CLAP_EVENT_NOTE_CHOKE:
        {
            if (event.size < sizeof(clap_event_note_t))
                return;
            const auto& note = reinterpret_cast<const clap_event_note_t&>(event);
            if (note.key < 0 || note.key > 127 || note.channel > 15)
                return; // a note for every key or channel is no note to play
            // A negative channel passes the test above and is played on channel 0.
            const auto channel = juce::uint8(std::max<int>(note.channel, 0));
            // A choke is sent as a plain note-off. A note-on for key 60 on channel 2 at velocity
            // 0.8 becomes the bytes 0x92, 60, 102.
            const juce::uint8 status = event.type == CLAP_EVENT_NOTE_ON ? 0x90 : 0x80;
            const juce::uint8 bytes[] = { juce::uint8(status | channel), juce::uint8(note.key), midiVelocity(note.velocity) };
            midi.addEvent(bytes, 3, position);
            return;
        }
        case CLAP_EVENT_MIDI:
        {
            if (event.size < sizeof(clap_event_midi_t))
                return;
            const auto& message = reinterpret_cast<const clap_event_midi_t&>(event);
            // Only a message that opens with a status byte is taken, because the length is worked
            // out from that byte.
            if ((message.data[0] & 0x80) == 0)
                return;
            // Two-byte messages must not carry their unused third byte along: 0xC0 gives 2, 0xB0
            // gives 3. The event holds three bytes, so a longer message could not be read from it.
            const auto length = juce::MidiMessage::getMessageLengthFromFirstByte(message.data[0]);
            if (length > 3)
                return;
            midi.addEvent(message.data, length, position);
            return;
        }
        default:
            return;
    }
}

// Applies values in list order without looking at their times, so the last one for a parameter
// stands. This serves calls that render nothing.
void ClapPlugin::applyParameterEvents(const clap_input_events_t* events)
{
    const auto count = events != nullptr ? events->size(events) : 0;
    for (std::uint32_t i = 0; i < count; ++i)
        if (const auto* event = events->get(events, i); event != nullptr && event->space_id == CLAP_CORE_EVENT_SPACE_ID
                                                        && event->type == CLAP_EVENT_PARAM_VALUE
                                                        && event->size >= sizeof(clap_event_param_value_t))
        {
            const auto& change = *reinterpret_cast<const clap_event_param_value_t*>(event);
            setParameter(change.param_id, change.value);
        }
}

void ClapPlugin::setParameter(clap_id id, double value)
{
    const auto index = indexOfId(id);
    // An index equal to the size means that no parameter has this ID. Checking for NaN and
    // infinity here keeps them out of the processor.
    if (index == parameters.size() || ! std::isfinite(value))
        return;

    // A VST3 host's normalised value, unsnapped, as JUCE's VST3 wrapper sets it.
    auto& parameter = *parameters[index];
    // The host speaks in the parameter's own units, JUCE in 0 to 1: on a linear range of 0 to 10,
    // 2.5 becomes 0.25. setValue leaves the listeners untold, hence the flags below.
    parameter.setValue(parameter.getNormalisableRange().convertTo0to1(float(value)));
    // The parameter's flag must go up before the shared one. The other way round, the main thread
    // could clear the shared flag, find nothing owed, and leave this change unreported until
    // another arrives.
    listenersOwed[index].store(true, std::memory_order_release);
    anyListenersOwed.store(true, std::memory_order_release);
}

void ClapPlugin::notifyParameterListeners()
{
    // Cleared before the scan, so a value set while the loop runs raises it again and is picked up
    // by a later call.
    if (! anyListenersOwed.exchange(false, std::memory_order_acq_rel))
        return;

    // These notifications come back through audioProcessorParameterChanged, which would otherwise
    // queue the host's own values for the host. The setter restores the earlier value on return.
    const juce::ScopedValueSetter<bool> fromTheHost(tellingListenersOfTheHost, true);
    for (std::size_t k = 0; k < parameters.size(); ++k)
        if (listenersOwed[k].exchange(false, std::memory_order_acq_rel))
            parameters[k]->sendValueChangedMessageToListeners(parameters[k]->getValue());
}

void ClapPlugin::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue)
{
    if (! tellingListenersOfTheHost)
        queueForHost(CLAP_EVENT_PARAM_VALUE, index, newValue);
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    // A gesture carries no value; the 0.0 is a filler that sendQueuedToHost does not read for this
    // type.
    queueForHost(CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0.0);
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    queueForHost(CLAP_EVENT_PARAM_GESTURE_END, index, 0.0);
}

// On JUCE's message thread (the editor's, or the main thread restoring a state).
void ClapPlugin::queueForHost(std::uint16_t type, int index, double normalised)
{
    // JUCE's index counts all the processor's parameters, including those left out of the vector,
    // so it is searched for rather than used as a position.
    const auto found =
        std::find_if(parameters.begin(), parameters.end(), [index](const auto* p) { return p->getParameterIndex() == index; });
    if (found == parameters.end())
        return;

    {
        // The FIFO copes with one writer and one reader at a time, so writers take turns here. The
        // reader takes no lock, so the audio thread does not wait for the editor.
        const juce::SpinLock::ScopedLockType lock(hostBoundWriting);
        // The slot is published when this object goes out of scope, after the entry is stored and
        // while the lock is still held.
        const auto write = hostBoundFifo.write(1);
        // The FIFO keeps one slot free, so it is full at 255 waiting entries.
        if (write.blockSize1 + write.blockSize2 == 0)
            return; // a host that never processes nor flushes: the oldest news stand
        // Back from 0 to 1 into the parameter's own units, as the host expects: on a linear range
        // of 0 to 10, 0.25 becomes 2.5.
        const auto value = type == CLAP_EVENT_PARAM_VALUE ? (*found)->getNormalisableRange().convertFrom0to1(float(normalised)) : 0.0;
        hostBound[std::size_t(write.blockSize1 > 0 ? write.startIndex1 : write.startIndex2)] = {
            type, parameterIds[std::size_t(found - parameters.begin())], value
        };
    }

    // A host that is not processing would otherwise have no reason to collect the entry. Asked
    // after the block above, so the entry is already visible to a flush that follows at once.
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush(&host);
}

// In process (the audio thread) or flush: what the editor did since, in its order.
void ClapPlugin::sendQueuedToHost(const clap_output_events_t* out)
{
    // Entries may wrap round the end of the array: with 10 waiting from slot 250, the first range
    // is 250 to 255 and the second 0 to 3. The slots become free again when this object is
    // destroyed on return.
    const auto read = hostBoundFifo.read(hostBoundFifo.getNumReady());
    const auto send = [&](int start, int size)
    {
        for (int i = start; i < start + size; ++i)
        {
            const auto& news = hostBound[std::size_t(i)];
            // Without an output list the entries are still taken off the queue.
            if (out == nullptr || out->try_push == nullptr)
                continue;
            if (news.type == CLAP_EVENT_PARAM_VALUE)
            {
                clap_event_param_value_t event {};
                event.header = { sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                event.param_id = news.id;
                // In CLAP, -1 in these four fields addresses the parameter as a whole rather than
                // a single note.
                event.note_id = -1;
                event.port_index = -1;
                event.channel = -1;
                event.key = -1;
                event.value = news.value;
                out->try_push(out, &event.header);
            }
            else
            {
                clap_event_param_gesture_t event {};
                event.header = { sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, news.type, 0 };
                event.param_id = news.id;
                out->try_push(out, &event.header);
            }
        }
    };
    // The first range holds the older entries, so this order keeps a gesture's begin, values and
    // end in sequence.
    send(read.startIndex1, read.blockSize1);
    send(read.startIndex2, read.blockSize2);
}

std::size_t ClapPlugin::indexOfId(clap_id id) const noexcept
{
    // Both vectors have the same length, so a failed search yields parameters.size(), which
    // callers test for. It neither locks nor allocates, as the audio thread uses it.
    return std::size_t(std::find(parameterIds.begin(), parameterIds.end(), id) - parameterIds.begin());
}

juce::RangedAudioParameter* ClapPlugin::parameterWithId(clap_id id) const
{
    const auto index = indexOfId(id);
    return index < parameters.size() ? parameters[index] : nullptr;
}

bool ClapPlugin::fillInfo(std::uint32_t index, clap_param_info_t& info) const
{
    if (index >= parameters.size())
        return false;

    const auto& parameter = *parameters[index];
    const auto& range = parameter.getNormalisableRange();
    info = {};
    info.id = parameterIds[index];
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    info.cookie = nullptr;
    copyText(parameter.getName(CLAP_NAME_SIZE), info.name, sizeof(info.name));
    info.module[0] = '\0';
    // The limits are in the parameter's own units, and so are all values exchanged with the host.
    info.min_value = range.start;
    info.max_value = range.end;
    // JUCE gives the default as 0 to 1, so it needs converting where the limits do not.
    info.default_value = range.convertFrom0to1(parameter.getDefaultValue());
    return true;
}

bool ClapPlugin::valueToText(clap_id id, double value, char* text, std::uint32_t size) const
{
    const auto* parameter = parameterWithId(id);
    if (parameter == nullptr || text == nullptr || size == 0 || ! std::isfinite(value))
        return false;

    // getText expects 0 to 1, so the host's value is normalised first; copyText then cuts the text
    // to the host's buffer.
    copyText(parameter->getText(parameter->getNormalisableRange().convertTo0to1(float(value)), int(size)), text, size);
    return true;
}

bool ClapPlugin::textToValue(clap_id id, const char* text, double& value) const
{
    const auto* parameter = parameterWithId(id);
    if (parameter == nullptr || text == nullptr)
        return false;

    // getValueForText answers in 0 to 1, the reverse of valueToText.
    value = parameter->getNormalisableRange().convertFrom0to1(parameter->getValueForText(juce::String::fromUTF8(text)));
    return true;
}

bool ClapPlugin::saveState(const clap_ostream_t& stream)
{
    if (! onMainThread())
        return false;
    notifyParameterListeners(); // the saved state copies the values the listeners keep
    juce::MemoryBlock block;
    processor->getStateInformation(block);
    const auto* bytes = static_cast<const std::uint8_t*>(block.getData());
    return ClapState::write(stream, std::vector<std::uint8_t>(bytes, bytes + block.getSize()));
}

bool ClapPlugin::loadState(const clap_istream_t& stream)
{
    if (! onMainThread())
        return false;
    // The limit bounds how much a stream can make us hold in memory.
    const auto bytes = ClapState::readAll(stream, maxStateBytes);
    if (! bytes.has_value())
        return false;

    // The processor receives the length found here, not the number of bytes read. A size of 0 is
    // refused before the processor is touched, so its current state stays.
    const auto size = presets::ComponentState::blockSizeIn(bytes->data(), bytes->size());
    if (size == 0)
        return false;

    const juce::ScopedValueSetter<bool> fromTheHost(tellingListenersOfTheHost, true); // the host knows what it loads
    processor->setStateInformation(bytes->data(), int(size));
    return true;
}

// The tables are static and shared by all instances, so the pointers stay valid as long as the
// module is loaded. A null result tells the host that an extension is not offered.
const void* ClapPlugin::extension(const char* id) const
{
    const std::pair<const char*, const void*> extensions[] = {
        { CLAP_EXT_AUDIO_PORTS, &audioPorts },
        { CLAP_EXT_NOTE_PORTS, &notePorts },
        { CLAP_EXT_PARAMS, &params },
        { CLAP_EXT_STATE, &state },
        { CLAP_EXT_LATENCY, &latency },
        { tailExtensionId, &tail },
        { CLAP_EXT_GUI, &gui },
    };
    for (const auto& [name, table] : extensions)
        if (std::strcmp(id, name) == 0)
            return table;
    return nullptr;
}

const clap_plugin_audio_ports_t ClapPlugin::audioPorts {
    [](const clap_plugin_t*, bool isInput) -> std::uint32_t { return isInput ? 0 : 1; },
    [](const clap_plugin_t*, std::uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        if (isInput || index != 0 || info == nullptr)
            return false;
        *info = {};
        info->id = 0;
        copyText("Output", info->name, sizeof(info->name));
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        // With no input port there is nothing to process in place.
        info->in_place_pair = CLAP_INVALID_ID;
        return true;
    },
};

const clap_plugin_note_ports_t ClapPlugin::notePorts {
    [](const clap_plugin_t*, bool isInput) -> std::uint32_t { return isInput ? 1 : 0; },
    [](const clap_plugin_t*, std::uint32_t index, bool isInput, clap_note_port_info_t* info)
    {
        if (! isInput || index != 0 || info == nullptr)
            return false;
        *info = {};
        info->id = 0;
        // Both dialects end up in addMidi; CLAP's own is preferred, with its velocities as doubles
        // instead of 7-bit numbers.
        info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
        copyText("Notes", info->name, sizeof(info->name));
        return true;
    },
};

const clap_plugin_params_t ClapPlugin::params {
    [](const clap_plugin_t* p) { return std::uint32_t(self(p).parameters.size()); },
    [](const clap_plugin_t* p, std::uint32_t index, clap_param_info_t* info) { return info != nullptr && self(p).fillInfo(index, *info); },
    [](const clap_plugin_t* p, clap_id id, double* value)
    {
        // Reads the live value, so a change made on the audio thread shows here even before its
        // listeners have been told.
        const auto* parameter = self(p).parameterWithId(id);
        if (parameter == nullptr || value == nullptr)
            return false;
        *value = parameter->getNormalisableRange().convertFrom0to1(parameter->getValue());
        return true;
    },
    [](const clap_plugin_t* p, clap_id id, double value, char* text, std::uint32_t size)
    { return self(p).valueToText(id, value, text, size); },
    [](const clap_plugin_t* p, clap_id id, const char* text, double* value)
    { return value != nullptr && self(p).textToValue(id, text, *value); },
    [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        // On the audio thread while active, else on the main thread, where the listeners may hear at once.
        auto& instance = self(p);
        instance.applyParameterEvents(in);
        instance.sendQueuedToHost(out);
        // An active instance may be in a flush on the audio thread, where listeners must not be
        // called, so the main thread is asked to do it.
        if (! instance.active)
            instance.notifyParameterListeners();
        else if (instance.anyListenersOwed.load(std::memory_order_relaxed))
            instance.host.request_callback(&instance.host);
    },
};

const clap_plugin_state_t ClapPlugin::state {
    [](const clap_plugin_t* p, const clap_ostream_t* stream) { return stream != nullptr && self(p).saveState(*stream); },
    [](const clap_plugin_t* p, const clap_istream_t* stream) { return stream != nullptr && self(p).loadState(*stream); },
};

const clap_plugin_latency_t ClapPlugin::latency { [](const clap_plugin_t*) -> std::uint32_t { return 0; } };

const TailExtension ClapPlugin::tail {
    [](const clap_plugin_t* p) -> std::uint32_t
    {
        const auto& instance = self(p);
        const auto rate = instance.active ? instance.activeSampleRate : 48000.0;
        // Rounded up, so part of a frame counts as a whole one: 1.5 seconds at 48000 is 72000
        // frames. The cap keeps the cast in range even for an infinite tail. An inactive instance
        // has no current rate, hence the 48000.
        return std::uint32_t(std::min(std::ceil(instance.processor->getTailLengthSeconds() * rate), double(UINT32_MAX - 1)));
    },
};

const clap_plugin_gui_t ClapPlugin::gui {
    [](const clap_plugin_t*, const char* api, bool isFloating) { return ClapEditor::supports(api, isFloating); },
    [](const clap_plugin_t*, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr)
            return false;
#if JUCE_WINDOWS
        *api = CLAP_WINDOW_API_WIN32;
#else
        *api = CLAP_WINDOW_API_X11;
#endif
        *isFloating = false;
        return true;
    },
    [](const clap_plugin_t* p, const char* api, bool isFloating)
    {
        auto& instance = self(p);
        // One editor at a time: the host must destroy the first before it creates another.
        if (instance.editor != nullptr || ! ClapEditor::supports(api, isFloating))
            return false;
        instance.editor = std::make_unique<ClapEditor>(*instance.processor);
        return true;
    },
    [](const clap_plugin_t* p) { self(p).editor = nullptr; },
    [](const clap_plugin_t* p, double scale) { return self(p).editor != nullptr && self(p).editor->setScale(scale); },
    [](const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height)
    {
        if (self(p).editor == nullptr || width == nullptr || height == nullptr)
            return false;
        self(p).editor->size(*width, *height);
        return true;
    },
    [](const clap_plugin_t*) { return false; }, // can_resize: the panel has one size
    [](const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; },
    [](const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height)
    {
        // Whatever the host asks, the panel's own size.
        if (self(p).editor == nullptr || width == nullptr || height == nullptr)
            return false;
        self(p).editor->size(*width, *height);
        return true;
    },
    [](const clap_plugin_t* p, std::uint32_t width, std::uint32_t height)
    {
        std::uint32_t ownWidth = 0, ownHeight = 0;
        if (self(p).editor == nullptr)
            return false;
        self(p).editor->size(ownWidth, ownHeight);
        // Nothing is resized. The answer is true only for the size the panel already has, so at
        // 1200 by 750 a request for 1200 by 749 is refused.
        return width == ownWidth && height == ownHeight;
    },
    [](const clap_plugin_t* p, const clap_window_t* window)
    { return self(p).editor != nullptr && window != nullptr && self(p).editor->setParent(*window); },
    [](const clap_plugin_t*, const clap_window_t*) { return false; }, // set_transient: only for floating windows
    [](const clap_plugin_t*, const char*) {},
    [](const clap_plugin_t* p)
    {
        if (self(p).editor == nullptr)
            return false;
        self(p).editor->setVisible(true);
        return true;
    },
    [](const clap_plugin_t* p)
    {
        if (self(p).editor == nullptr)
            return false;
        // Hiding keeps the editor and its parent window, so a later show needs no new set_parent.
        self(p).editor->setVisible(false);
        return true;
    },
};

} // namespace quillwave::clap
