/*
 * Loads a CLAP plug-in's shared library, makes an instance from its factory and plays the host to
 * it: blocks, events, state, parameters and main-thread callbacks. A Module must outlive the
 * instances made from it, as their code lies in its library. An Instance hands the plug-in
 * pointers to itself and its own members, so it must stay at one address. Blocks run after
 * activate(), and process() makes the buffers that later processPrepared() calls use again. What
 * the plug-in reports during blocks gathers in processNews until takeProcessNews() fetches it,
 * while requests for a main-thread callback wait as a flag for runRequestedCallback().
 */
#include "ClapHost.h"

#ifdef _WIN32
    #include <windows.h>
#else
    #include <dlfcn.h>
#endif

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace claphost
{

namespace
{
#ifdef _WIN32
    void* load(const std::string& path) { return LoadLibraryA(path.c_str()); }
    std::string loadError() { return "error " + std::to_string(GetLastError()); }
    const void* symbol(void* module, const char* name)
    {
        return reinterpret_cast<const void*>(GetProcAddress(static_cast<HMODULE>(module), name));
    }
    void unload(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
#else
    // RTLD_NOW makes a missing symbol fail here, where it is reported, instead of at a first call
    // in mid-test. RTLD_LOCAL keeps the plug-in's symbols from resolving those of libraries loaded
    // later.
    void* load(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
    // Call it directly after a failed load: dlerror() forgets its message once read and then
    // returns null, from which no string can be made.
    std::string loadError() { return dlerror(); }
    const void* symbol(void* module, const char* name) { return dlsym(module, name); }
    void unload(void* module) { dlclose(module); }
#endif
} // namespace

Module::Module(const std::string& path)
{
    // The destructor does not run for a constructor that throws, so the failures below undo by
    // hand what has succeeded so far.
    handle = load(path);
    if (handle == nullptr)
        throw std::runtime_error("cannot load " + path + ": " + loadError());

    // clap_entry is an exported variable, not a function: the address found is that of the struct
    // itself.
    pluginEntry = static_cast<const clap_plugin_entry_t*>(symbol(handle, "clap_entry"));
    // The order matters: the version is checked before init, the first call into the plug-in's
    // code. A false init needs no deinit, so this branch just unloads.
    if (pluginEntry == nullptr || ! clap_version_is_compatible(pluginEntry->clap_version) || ! pluginEntry->init(path.c_str()))
    {
        unload(handle);
        throw std::runtime_error(path + " has no usable clap_entry");
    }

    pluginFactory = static_cast<const clap_plugin_factory_t*>(pluginEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (pluginFactory == nullptr)
    {
        // By now init has succeeded, so deinit must balance it while the library is still loaded.
        pluginEntry->deinit();
        unload(handle);
        throw std::runtime_error(path + " has no plug-in factory");
    }
}

Module::~Module()
{
    // deinit is code in the library, so it has to run before the unload.
    pluginEntry->deinit();
    unload(handle);
}

// The descriptors stay the library's own; the pointers are good for as long as this Module lives.
std::vector<const clap_plugin_descriptor_t*> Module::descriptors() const
{
    std::vector<const clap_plugin_descriptor_t*> found;
    for (std::uint32_t i = 0; i < pluginFactory->get_plugin_count(pluginFactory); ++i)
        found.push_back(pluginFactory->get_plugin_descriptor(pluginFactory, i));
    return found;
}

// ---- InputEvents -------------------------------------------------------------------------------

InputEvents::InputEvents()
{
    // The callbacks are plain function pointers without captures and find the events through ctx,
    // so this object must not move while a plug-in reads the list.
    inputList.ctx = this;
    inputList.size = [](const clap_input_events_t* list)
    { return std::uint32_t(static_cast<const InputEvents*>(list->ctx)->events.size()); };
    inputList.get = [](const clap_input_events_t* list, std::uint32_t index) -> const clap_event_header_t*
    {
        const auto& all = static_cast<const InputEvents*>(list->ctx)->events;
        // An index past the end gives null. The pointer leads into the stored events, so it holds
        // until the list is next changed.
        return index < all.size() ? &all[index].header : nullptr;
    };
}

// Serves the note event types alike, as the caller's type goes straight into the header. Events
// are stored in the order of the calls and CLAP wants them sorted by time, so add them with rising
// times.
void InputEvents::addNote(std::uint16_t type, std::uint32_t time, std::int16_t key, double velocity, std::int16_t channel)
{
    Event event {};
    event.note.header = { sizeof(clap_event_note_t), time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    // -1 means that the host gives the note no ID; the plug-in matches it by port, channel and
    // key.
    event.note.note_id = -1;
    event.note.port_index = 0;
    event.note.channel = channel;
    event.note.key = key;
    event.note.velocity = velocity;
    events.push_back(event);
}

void InputEvents::addParameter(std::uint32_t time, clap_id id, double value)
{
    Event event {};
    event.parameter.header = { sizeof(clap_event_param_value_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.parameter.param_id = id;
    // -1 in all four fields is CLAP's wildcard: the value applies to the whole plug-in, not to a
    // single note, port, channel or key.
    event.parameter.note_id = -1;
    event.parameter.port_index = -1;
    event.parameter.channel = -1;
    event.parameter.key = -1;
    event.parameter.value = value;
    events.push_back(event);
}

void InputEvents::addMidi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    Event event {};
    event.midi.header = { sizeof(clap_event_midi_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
    event.midi.port_index = 0;
    event.midi.data[0] = status;
    event.midi.data[1] = data1;
    event.midi.data[2] = data2;
    events.push_back(event);
}

// ---- Instance ---------------------------------------------------------------------------------

namespace
{
    // What hosts commonly offer a plug-in, doing nothing: some plug-ins call them unasked.
    const clap_host_latency_t hostLatency { [](const clap_host_t*) {} };
    // Of the three calls, the rescan and the clear do nothing; the flush request is passed on to
    // the Instance found through host_data.
    const clap_host_params_t hostParams { [](const clap_host_t*, clap_param_rescan_flags) {},
                                          [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
                                          [](const clap_host_t* h) { static_cast<Instance*>(h->host_data)->requestFlush(); } };

    // Reads the parameter events a plug-in pushes.
    bool keepNews(std::vector<Instance::ParameterNews>& news, const clap_event_header_t* event)
    {
        if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID)
            return false;
        if (event->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto& value = *reinterpret_cast<const clap_event_param_value_t*>(event);
            news.push_back({ event->type, value.param_id, value.value });
        }
        else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            // A gesture has no value of its own, so the 0.0 is a filler; read the type before the
            // value.
            news.push_back({ event->type, reinterpret_cast<const clap_event_param_gesture_t*>(event)->param_id, 0.0 });
        }
        return true;
    }
    const clap_host_state_t hostState { [](const clap_host_t*) {} };

} // namespace

const void* Instance::hostExtension(const char* id) const
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0)
        return &hostLatency;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &hostParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &hostState;
    // The thread check is offered only when roles were given, and its callbacks rely on that: they
    // read roles without testing it.
    if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0 && roles.has_value())
        return &threadCheck;
    return nullptr;
}

Instance::Instance(const Module& module, const char* pluginId, std::optional<ThreadRoles> threadRoles) : roles(threadRoles)
{
    threadCheck.is_main_thread = [](const clap_host_t* h)
    { return std::this_thread::get_id() == static_cast<const Instance*>(h->host_data)->roles->main; };
    threadCheck.is_audio_thread = [](const clap_host_t* h)
    { return std::this_thread::get_id() == static_cast<const Instance*>(h->host_data)->roles->audio; };

    // The host struct is complete before create_plugin gets its address, since a plug-in may call
    // the host as early as its creation or init.
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Quillwave tests";
    host.vendor = "Kestrune";
    host.url = "";
    host.version = "1";
    host.get_extension = [](const clap_host_t* h, const char* id) { return static_cast<const Instance*>(h->host_data)->hostExtension(id); };
    host.request_restart = [](const clap_host_t*) {};
    host.request_process = [](const clap_host_t*) {};
    // Only notes the request, which may come from another thread; the plug-in is called back
    // later, from runRequestedCallback().
    host.request_callback = [](const clap_host_t* h) { static_cast<Instance*>(h->host_data)->callbackRequested = true; };

    // The room is reserved up front because processPrepared() takes the capacity as its limit and
    // never lets the vector grow on the audio thread.
    processNews.reserve(4096);
    const auto& factory = module.factory();
    instance = factory.create_plugin(&factory, &host, pluginId);
    if (instance == nullptr)
        throw std::runtime_error(std::string("the factory made no ") + pluginId);
    if (! instance->init(instance))
    {
        // CLAP wants destroy even after a failed init, and ~Instance() will not run once this
        // constructor throws.
        instance->destroy(instance);
        throw std::runtime_error(std::string("init failed for ") + pluginId);
    }

    // The audio ports' widths; a plug-in without the extension gets one stereo output.
    const auto* ports = extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    for (const bool isInput : { true, false })
    {
        auto& widths = (isInput ? inputs : outputs).widths;
        for (std::uint32_t i = 0; ports != nullptr && i < ports->count(instance, isInput); ++i)
        {
            clap_audio_port_info_t info {};
            // A port whose get fails is kept with no channels, so the ports after it keep their
            // index: widths of 2, a failure and 1 become { 2, 0, 1 }.
            widths.push_back(ports->get(instance, i, isInput, &info) ? info.channel_count : 0);
        }
    }
    if (ports == nullptr)
        outputs.widths = { 2 };
}

// Lays the channels of all ports end to end, silent, and points the ports' buffers at them. With
// widths { 2, 1 } there are three channels: port 0 gets channels 0 and 1, port 1 gets channel 2.
// It allocates, so it belongs outside the audio thread's blocks.
void Instance::Ports::prepare(std::uint32_t numFrames)
{
    channels.clear();
    pointers.assign(widths.size(), {});
    buffers.assign(widths.size(), clap_audio_buffer_t {});
    for (const auto width : widths)
        for (std::uint32_t c = 0; c < width; ++c)
            channels.emplace_back(numFrames, 0.0f);

    std::size_t next = 0;
    for (std::size_t port = 0; port < widths.size(); ++port)
    {
        for (std::uint32_t c = 0; c < widths[port]; ++c)
            pointers[port].push_back(channels[next++].data());
        // The address of the pointer list is taken after its last push_back, which could have
        // moved it. The null is the place for 64-bit samples, which this host does not offer.
        buffers[port] = { pointers[port].data(), nullptr, widths[port], 0, 0 };
    }
}

Instance::~Instance()
{
    // A plug-in must be inactive before it is destroyed; this does nothing if the caller has
    // already deactivated it.
    deactivate();
    instance->destroy(instance);
}

bool Instance::activate(double sampleRate, std::uint32_t maxFrames)
{
    // Blocks may have from 1 to maxFrames frames. start_processing is called only once activate
    // has succeeded.
    active = instance->activate(instance, sampleRate, 1, maxFrames) && instance->start_processing(instance);
    return active;
}

void Instance::deactivate()
{
    if (! active)
        return;
    // The reverse of activate(): processing stops before the plug-in is deactivated.
    instance->stop_processing(instance);
    instance->deactivate(instance);
    active = false;
}

// Runs a block with fresh, silent buffers and copies out the first output port; further ports are
// rendered but not returned.
clap_process_status Instance::process(std::uint32_t numFrames, const InputEvents& events, std::vector<float>& left,
                                      std::vector<float>& right)
{
    inputs.prepare(numFrames);
    outputs.prepare(numFrames);
    const auto status = processPrepared(numFrames, events);

    const auto width = outputs.widths.empty() ? 0u : outputs.widths[0];
    // prepare() puts port 0 first, so its channels are 0 and 1. Without channels both sides are
    // silence of numFrames, a mono port is copied to both, and of a wider one the first two are
    // taken.
    left = width > 0 ? outputs.channels[0] : std::vector<float>(numFrames, 0.0f);
    right = width > 1 ? outputs.channels[1] : left;
    return status;
}

// Uses the buffers as the last process() left them, so one must have run before, with at least
// numFrames frames. The host's side allocates nothing here, which suits an audio thread.
clap_process_status Instance::processPrepared(std::uint32_t numFrames, const InputEvents& events)
{
    clap_output_events_t outEvents {};
    outEvents.ctx = &processNews;
    outEvents.try_push = [](const clap_output_events_t* list, const clap_event_header_t* event)
    {
        auto& news = *static_cast<std::vector<ParameterNews>*>(list->ctx);
        // Once the reserved room is full, further events are refused until takeProcessNews()
        // empties it.
        return news.size() < news.capacity() && keepNews(news, event);
    };

    clap_process_t process {};
    // -1 tells the plug-in that the host has no steady sample clock.
    process.steady_time = -1;
    process.frames_count = numFrames;
    process.audio_inputs = inputs.buffers.data();
    process.audio_inputs_count = std::uint32_t(inputs.buffers.size());
    process.audio_outputs = outputs.buffers.data();
    process.audio_outputs_count = std::uint32_t(outputs.buffers.size());
    process.in_events = events.list();
    process.out_events = &outEvents;
    return instance->process(instance, &process);
}

// No value means that the plug-in has no state extension or that its save failed; an empty vector
// is a save that wrote nothing.
std::optional<std::vector<std::uint8_t>> Instance::saveState() const
{
    const auto* state = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (state == nullptr)
        return std::nullopt;

    std::vector<std::uint8_t> bytes;
    clap_ostream_t stream { &bytes,
                            [](const clap_ostream_t* s, const void* data, std::uint64_t size) -> std::int64_t
                            {
                                auto& out = *static_cast<std::vector<std::uint8_t>*>(s->ctx);
                                const auto* begin = static_cast<const std::uint8_t*>(data);
                                out.insert(out.end(), begin, begin + size);
                                // The whole chunk is taken at once, so the plug-in never sees a
                                // short write.
                                return std::int64_t(size);
                            } };
    if (! state->save(instance, &stream))
        return std::nullopt;
    return bytes;
}

bool Instance::loadState(const std::vector<std::uint8_t>& bytes) const
{
    const auto* state = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (state == nullptr)
        return false;

    struct Reader
    {
        const std::vector<std::uint8_t>& bytes;
        std::size_t position = 0;
    } reader { bytes };
    clap_istream_t stream { &reader,
                            [](const clap_istream_t* s, void* data, std::uint64_t size) -> std::int64_t
                            {
                                auto& r = *static_cast<Reader*>(s->ctx);
                                // Gives what is left when the plug-in asks for more. Ten bytes
                                // read in fours come as 4, 4, 2 and then 0, which is CLAP's sign
                                // for the end of the stream.
                                const auto count = std::min<std::uint64_t>(size, r.bytes.size() - r.position);
                                if (count > 0) // an empty state has no bytes to copy from
                                    std::memcpy(data, r.bytes.data() + r.position, count);
                                r.position += count;
                                return std::int64_t(count);
                            } };
    return state->load(instance, &stream);
}

// Fetches parameter news without running a block. CLAP forbids a flush while process runs, so no
// block may be under way. The list is local and may grow, unlike that of the blocks.
std::vector<Instance::ParameterNews> Instance::flush()
{
    std::vector<ParameterNews> news;
    const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (params == nullptr)
        return news;
    const InputEvents none;
    clap_output_events_t out { &news, [](const clap_output_events_t* list, const clap_event_header_t* event)
                               { return keepNews(*static_cast<std::vector<ParameterNews>*>(list->ctx), event); } };
    params->flush(instance, none.list(), &out);
    return news;
}

std::vector<Instance::ParameterNews> Instance::takeProcessNews()
{
    // Copied, not moved: clear() keeps the reserved capacity, while a moved-from vector would
    // usually have none and processPrepared() would then refuse all news. No lock guards the
    // vector, so call this between blocks.
    auto taken = processNews;
    processNews.clear();
    return taken;
}

bool Instance::runRequestedCallback()
{
    // The flag is cleared before the call, so a request the plug-in makes from within
    // on_main_thread is kept for the next round. Call this on the host's main thread.
    if (! callbackRequested.exchange(false))
        return false;
    instance->on_main_thread(instance);
    return true;
}

// Throws when the plug-in has no parameters extension or does not know the ID, so a caller need
// not check for a special value.
double Instance::parameterValue(clap_id id) const
{
    double value = -1.0;
    if (const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
        params == nullptr || ! params->get_value(instance, id, &value))
        throw std::runtime_error("no value for parameter " + std::to_string(id));
    return value;
}

} // namespace claphost
