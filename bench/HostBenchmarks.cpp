// What a host pays per 512-frame block for the whole plug-in, wrapper included, silent and with
// eight held notes: the built LV2 through lilv as LV2 hosts run it, beside Debian's mda JX10
// (an eight-voice subtractive synth) through the same code, and the built VST3 and CLAP through
// the tests' own VST3 and CLAP hosts. Each row's speed-up is over the JX10 row of its case.
#include "HostBenchmarks.h"

#include "Vst3Host.h"

#ifdef QUILLWAVE_CLAP_MODULE
    #include "ClapHost.h"
#endif

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillwave::bench
{
namespace
{
    // Inside this unnamed namespace, these constants hide the ones of the same names in
    // HostBenchmarks.h. reportFrames() still computes with the header's sampleRate, so the two
    // rates must stay equal or the real-time factor comes out wrong.
    constexpr double sampleRate = 48000.0;
    // Unsigned, as lilv_instance_run() takes its frame count.
    constexpr std::uint32_t blockSize = 512;
    // Bytes, so that a note goes into a braced MIDI message without a narrowing conversion.
    constexpr std::uint8_t heldNotes[] = { 48, 55, 60, 64, 67, 71, 74, 79 };
    constexpr const char* quillwaveUri = "https://kestrune.com/plugins/quillwave";
    constexpr const char* jx10Uri = "http://drobilla.net/plugins/mda/JX10";

    enum class Scene
    {
        // No note is ever played, so no release or echo comes before the timed blocks.
        silent,
        eightHeldNotes,
    };

    // ---- LV2, through lilv -------------------------------------------------------------------------

    class UridMap
    {
    public:
        // Gives each distinct URI a number of its own and returns the same number when asked
        // again, so the plug-in and this host agree on types.
        LV2_URID map(const char* uri)
        {
            // emplace() leaves an existing entry alone, so a known URI keeps its number. A new one
            // gets the count so far plus one: the first is 1, the second 2. Zero is never given
            // out, because LV2 reserves it for "no URID".
            const auto [entry, added] = ids.emplace(uri, LV2_URID(ids.size() + 1));
            return entry->second;
        }

        // The C callback finds its way back through the handle, which is this object's address, so
        // a UridMap must stay where it was built while a plug-in holds the feature.
        LV2_URID_Map feature { this, [](LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*>(self)->map(uri); } };

    private:
        std::map<std::string, LV2_URID> ids;
    };

    // One instance as an LV2 host runs it: every port connected, MIDI in through an atom sequence.
    class Lv2Instance
    {
    public:
        // A plug-in that is not found or fails to instantiate leaves instance null; callers must
        // check loaded() before run().
        Lv2Instance(LilvWorld* world, const char* uri)
        {
            LilvNode* uriNode = lilv_new_uri(world, uri);
            plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
            lilv_node_free(uriNode);
            if (plugin == nullptr)
                return;

            const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
            const LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            // Only the first of the two entries is filled; the zeroed second one ends the list.
            // The value is passed by address, which is why maxBlockLength is a member and not a
            // local.
            options[0] = {
                LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(maxBlockLength), urids.map(LV2_ATOM__Int),
                &maxBlockLength
            };
            const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
            const LV2_Feature* features[] = { &mapFeature, &bounded, &optionsFeature, nullptr };
            instance = lilv_plugin_instantiate(plugin, sampleRate, features);
            if (instance == nullptr)
                return;

            LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
            LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
            LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
            LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
            const auto numPorts = lilv_plugin_get_num_ports(plugin);
            controls.resize(numPorts);
            // Only the defaults are wanted, so the minimum and maximum arrays are null. The vector
            // must not be resized after this, since the ports are connected to its elements.
            lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, controls.data());

            for (std::uint32_t p = 0; p < numPorts; ++p)
            {
                const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
                const bool isInput = lilv_port_is_a(plugin, port, input);
                void* buffer = &controls[p]; // control ports at their defaults (NaN: none given, so 0)
                // Only NaN differs from itself.
                if (controls[p] != controls[p])
                    controls[p] = 0.0f;
                // Growing audioOut moves the inner vectors but not their samples, so addresses
                // already connected stay valid.
                if (lilv_port_is_a(plugin, port, audio))
                    buffer = audioOut.emplace_back(blockSize).data();
                else if (lilv_port_is_a(plugin, port, atom))
                    buffer = isInput ? static_cast<void*>(&midiIn) : static_cast<void*>(&atomsOut.emplace_back());
                else if (! lilv_port_is_a(plugin, port, control))
                    buffer = nullptr;
                // A port that is neither audio, atom nor control is connected to null.
                lilv_instance_connect_port(instance, p, buffer);
            }
            for (auto* node : { audio, control, atom, input })
                lilv_node_free(node);

            // run() stamps these numbers on its buffers; they come from the same map the plug-in
            // was given, so both sides read them alike.
            midiEvent = urids.map(LV2_MIDI__MidiEvent);
            sequenceType = urids.map(LV2_ATOM__Sequence);
            chunkType = urids.map(LV2_ATOM__Chunk);
            lilv_instance_activate(instance);
        }

        ~Lv2Instance()
        {
            // Only the instance is freed here; the plugin pointer belongs to the lilv world. The
            // buffers are members and so outlive this body, and with it the plug-in's last use of
            // them.
            if (instance != nullptr)
            {
                lilv_instance_deactivate(instance);
                lilv_instance_free(instance);
            }
        }

        // A copy would free the same instance twice, and its ports would still point into the
        // first object's buffers.
        Lv2Instance(const Lv2Instance&) = delete;
        Lv2Instance& operator=(const Lv2Instance&) = delete;

        bool loaded() const { return instance != nullptr; }

        // One block, with these three-byte MIDI messages at its first frame.
        void run(const std::vector<std::array<std::uint8_t, 3>>& messages)
        {
            // A sequence of events in frames, each padded to 8 bytes (as LV2's atom utilities write it).
            midiIn.sequence.atom = { sizeof(LV2_Atom_Sequence_Body), sequenceType };
            // Unit 0 means that time stamps count frames. The size set above starts at the 8 bytes
            // of this body, without the atom's own header.
            midiIn.sequence.body = { 0, 0 };
            // Events start right after the 16-byte sequence header. Nothing checks the room left:
            // at 24 bytes each, at most 682 messages fit into the 16384 bytes.
            auto* at = midiIn.space + sizeof(LV2_Atom_Sequence);
            for (const auto& bytes : messages)
            {
                LV2_Atom_Event event {};
                event.time.frames = 0;
                event.body = { 3, midiEvent };
                std::memcpy(at, &event, sizeof event);
                std::memcpy(at + sizeof event, bytes.data(), 3);
                // The 16-byte event header and 3 MIDI bytes make 19, rounded up to 24. Eight notes
                // thus bring the sequence's size to 8 + 8 * 24 = 200.
                const auto padded = (sizeof event + 3 + 7) / 8 * 8;
                at += padded;
                midiIn.sequence.atom.size += std::uint32_t(padded);
            }
            // Set again before every block, because the plug-in puts the header of its own output
            // in the same place.
            for (auto& out : atomsOut) // the plug-in's room to write in
            {
                out.sequence.atom = { sizeof(out.space), chunkType };
            }
            lilv_instance_run(instance, blockSize);
        }

        const float* firstOutput() const { return audioOut.empty() ? nullptr : audioOut.front().data(); }

    private:
        // One block of memory seen both as a sequence header and as the raw bytes that the events
        // are copied into.
        union AtomBuffer
        {
            LV2_Atom_Sequence sequence;
            std::uint8_t space[16384];
        };

        UridMap urids;
        // A 32-bit signed integer, to match the atom Int type and the size that the option
        // declares.
        std::int32_t maxBlockLength = blockSize;
        LV2_Options_Option options[2] {};
        const LilvPlugin* plugin = nullptr;
        LilvInstance* instance = nullptr;
        std::vector<float> controls;
        std::vector<std::vector<float>> audioOut;
        AtomBuffer midiIn {};
        std::vector<AtomBuffer> atomsOut;
        LV2_URID midiEvent = 0, sequenceType = 0, chunkType = 0;
    };

    LilvWorld* lv2World()
    {
        // Built on the first call and shared by every LV2 case, so the bundles are scanned once.
        // It is never freed, as the plug-in descriptions that instances use belong to it.
        static LilvWorld* const world = []
        {
            LilvWorld* w = lilv_world_new();
            lilv_world_load_all(w); // LV2_PATH, or the standard folders: where the JX10 is
            // The added slash matters: lilv expects a bundle's URI to end in one.
            LilvNode* bundle = lilv_new_file_uri(w, nullptr, QUILLWAVE_LV2_BUNDLE "/");
            lilv_world_load_bundle(w, bundle);
            lilv_node_free(bundle);
            return w;
        }();
        return world;
    }

    std::vector<std::array<std::uint8_t, 3>> noteOns()
    {
        std::vector<std::array<std::uint8_t, 3>> messages;
        for (const auto note : heldNotes)
            messages.push_back({ 0x90, note, 100 });
        return messages;
    }

    // The library may call this several times while it looks for a good iteration count; each call
    // builds and settles a fresh instance before its timed loop.
    void throughLv2(benchmark::State& state, const char* uri, Scene scene)
    {
        Lv2Instance instance(lv2World(), uri);
        if (! instance.loaded())
        {
            // SkipWithError() only marks the run as failed, so the return is needed to keep run()
            // from a null instance.
            state.SkipWithError((std::string("cannot load ") + uri).c_str());
            return;
        }

        // Settled first: the notes past their attack, or nothing played at all.
        instance.run(scene == Scene::eightHeldNotes ? noteOns() : std::vector<std::array<std::uint8_t, 3>> {});
        // 100 blocks of 512 frames are 51200 frames, about 1.07 seconds at 48 kHz.
        for (int block = 0; block < 100; ++block)
            instance.run({});

        for (auto _ : state)
        {
            instance.run({});
            benchmark::DoNotOptimize(instance.firstOutput());
        }
        // After the loop, when the iteration count that it multiplies by is final.
        reportFrames(state, blockSize);
    }

    // ---- VST3, through the tests' host -------------------------------------------------------------

    void throughVst3(benchmark::State& state, Scene scene)
    {
        using namespace Steinberg;
        // Destroyed in reverse order: the instance goes first, then the host it was given, and the
        // module with the plug-in's code last.
        vst3host::Module module(QUILLWAVE_VST3_BUNDLE);
        vst3host::HostApplication host;
        vst3host::Instance instance { module, host };

        // VST3 wants this order: the setup while the component is inactive, then the buses, then
        // setActive(), and setProcessing() last. The end of the function undoes the last two in
        // reverse.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, Steinberg::int32(blockSize), sampleRate };
        instance.processor->setupProcessing(setup);
        instance.component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        instance.component->activateBus(Vst::kEvent, Vst::kInput, 0, true);
        instance.component->setActive(true);
        instance.processor->setProcessing(true);

        vst3host::StereoBlock buffers { Steinberg::int32(blockSize) };
        auto& [left, right, channels, output, events, data] = buffers;

        // A velocity of 100 / 127, about 0.79, matches the MIDI velocity of 100 in the LV2 rows.
        if (scene == Scene::eightHeldNotes)
            for (const auto note : heldNotes)
                events.addNoteOn(0, note, 100.0f / 127.0f);
        instance.processor->process(data);
        // The notes belong to the first block only; the settling and timed blocks add none.
        events.clear();
        for (int block = 0; block < 100; ++block)
            instance.processor->process(data);

        for (auto _ : state)
        {
            instance.processor->process(data);
            benchmark::DoNotOptimize(left.data());
        }
        reportFrames(state, blockSize);

        instance.processor->setProcessing(false);
        instance.component->setActive(false);
    }

#ifdef QUILLWAVE_CLAP_MODULE
    // ---- CLAP, through the tests' host -------------------------------------------------------------

    void throughClap(benchmark::State& state, Scene scene)
    {
        // Declared before the instance so that it is destroyed after it.
        const claphost::Module module(QUILLWAVE_CLAP_MODULE);
        claphost::Instance instance(module, "com.kestrune.quillwave");
        instance.activate(sampleRate, blockSize);

        std::vector<float> left, right;
        claphost::InputEvents events;
        if (scene == Scene::eightHeldNotes)
            for (const auto note : heldNotes)
                events.addNote(CLAP_EVENT_NOTE_ON, 0, note, 100.0 / 127.0);
        // Only this first block names the output vectors; the settling and timed blocks go through
        // processPrepared(), whose result the timed loop keeps from being optimised away.
        instance.process(blockSize, events, left, right);
        events.clear();
        for (int block = 0; block < 100; ++block)
            instance.processPrepared(blockSize, events);

        for (auto _ : state)
            benchmark::DoNotOptimize(instance.processPrepared(blockSize, events));
        reportFrames(state, blockSize);
    }
#endif
} // namespace

// Only registers the rows. Plug-ins are loaded when a row runs, so one that is not installed fails
// its own LV2 rows and the others go on.
void registerHostBenchmarks()
{
    const struct
    {
        Scene scene;
        // Ends in the slash at which the summary splits a row's name, so
        // "in_a_host_silent/mda_JX10_LV2" is the baseline for every "in_a_host_silent/" row. The
        // part after it must hold no slash of its own.
        const char* name;
    } scenes[] = { { Scene::eightHeldNotes, "in_a_host_eight_notes/" }, { Scene::silent, "in_a_host_silent/" } };

    for (const auto& [scene, name] : scenes)
    {
        benchmark::RegisterBenchmark((std::string(name) + peerRow).c_str(), throughLv2, jx10Uri, scene);
        benchmark::RegisterBenchmark((std::string(name) + "Quillwave_LV2").c_str(), throughLv2, quillwaveUri, scene);
        benchmark::RegisterBenchmark((std::string(name) + "Quillwave_VST3").c_str(), throughVst3, scene);
#ifdef QUILLWAVE_CLAP_MODULE
        benchmark::RegisterBenchmark((std::string(name) + "Quillwave_CLAP").c_str(), throughClap, scene);
#endif
    }
}

} // namespace quillwave::bench
