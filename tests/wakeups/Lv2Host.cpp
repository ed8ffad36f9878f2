/*
 * Finds a plug-in and its UI by searching the bundle's Turtle text, loads their libraries and
 * drives them through LV2's C interfaces. A Bundle supplies paths and ports to Plugin and Ui,
 * which share one UridMap so that both know a URI by the same number. Plugin connects its buffers
 * once; after that, each block is a prepareBlock, which writes the atom buffers, followed by a
 * runPrepared, which only calls the plug-in. Ui needs a live Plugin, whose instance handle it
 * passes on. Failures while loading are thrown as runtime_error.
 */
#include "Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <dlfcn.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace lv2host
{
namespace
{
    std::string read(const std::string& file)
    {
        std::ifstream in(file);
        if (! in)
            throw std::runtime_error("cannot read " + file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The first match's group, searched for from the first place `after` occurs.
    std::string find(const std::string& text, const std::string& after, const std::regex& pattern)
    {
        std::smatch match;
        const auto from = text.find(after);
        // Starting at the marker picks the right one of several similar entries: the manifest is
        // searched with the same binary pattern for the plug-in and for the UI.
        if (from == std::string::npos || ! std::regex_search(text.begin() + std::ptrdiff_t(from), text.end(), match, pattern))
            throw std::runtime_error("not found after " + after);
        return match[1];
    }

    const std::regex binaryPattern(R"(lv2:binary <([^>]+)>)");

    void* open(const std::string& file)
    {
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a block;
        // RTLD_LOCAL keeps the library's symbols from those loaded later.
        void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            throw std::runtime_error(std::string("cannot load ") + dlerror());
        return library;
    }

    template <typename Function>
    Function symbol(void* library, const char* name)
    {
        auto* found = reinterpret_cast<Function>(dlsym(library, name));
        if (found == nullptr)
            throw std::runtime_error(std::string("no ") + name);
        return found;
    }

    constexpr std::size_t atomBufferBytes = 16384; // more than the bundle's rsz:minimumSize
} // namespace

UridMap::UridMap()
{
    mapFeature.handle = this;
    // A lambda without captures converts to the C function pointer, so the object travels in the
    // handle. The UridMap must therefore outlive whoever holds the feature.
    mapFeature.map = [](LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->map(uri); };
}

LV2_URID UridMap::map(const std::string& uri)
{
    const std::lock_guard<std::mutex> hold(lock);
    // Numbers start at 1, as LV2 keeps 0 for a failed mapping. The first URI gets 1 and the second
    // 2; emplace leaves a known URI alone and returns the number it already has.
    return ids.emplace(uri, LV2_URID(ids.size() + 1)).first->second;
}

//==============================================================================
Bundle::Bundle(const std::string& bundlePath) : path(bundlePath + "/")
{
    const auto manifest = read(path + "manifest.ttl");
    binary = path + find(manifest, "a lv2:Plugin", binaryPattern);
    uiBinary = path + find(manifest, "a ui:X11UI", binaryPattern);

    const auto description = read(path + "dsp.ttl");

    // "lv2:port [ ... ] , [ ... ] ;": JUCE's port descriptions hold no brackets of their own.
    const auto first = description.find("lv2:port [");
    // The text is cut just before the last closing bracket, so splitting it at each bracket yields
    // one block per port and no empty one at the end.
    const auto last = description.find("] ;", first);
    std::istringstream list(description.substr(first, last - first));
    std::string block;

    while (std::getline(list, block, ']'))
    {
        Port port;
        port.index = std::uint32_t(std::stoul(find(block, "lv2:index", std::regex(R"(lv2:index (\d+))"))));
        port.kind = block.find("lv2:AudioPort") != std::string::npos   ? Port::Kind::audio
                    : block.find("atom:AtomPort") != std::string::npos ? Port::Kind::atom
                                                                       : Port::Kind::control;
        port.isInput = block.find("lv2:InputPort") != std::string::npos;
        // Ports that state no default, such as audio ports, keep 0.
        if (block.find("lv2:default") != std::string::npos)
            port.defaultValue = std::stof(find(block, "lv2:default", std::regex(R"(lv2:default ([-0-9.]+))")));
        ports.push_back(port);
    }

    // "plug:p0 a lv2:Parameter ; rdfs:label "Tone" ; ...", with plug: a prefix of the file's.
    const auto prefix = find(description, "@prefix plug:", std::regex(R"(<([^>]+)>)"));
    // The raw string needs its own delimiter because the pattern itself contains a parenthesis
    // followed by a quote.
    const std::regex parameter(R"re(plug:(\S+)\s+a lv2:Parameter ;\s+rdfs:label "([^"]+)")re");
    // Stores the full URI under the label: plug:p0 labelled "Tone" becomes the entry "Tone" with
    // the prefix's URI followed by p0.
    for (std::sregex_iterator i(description.begin(), description.end(), parameter), end; i != end; ++i)
        parameters[(*i)[2]] = prefix + (*i)[1].str();
}

//==============================================================================
struct Plugin::Writer
{
    // Set up once by the constructor, then pointed at an input buffer for each block.
    LV2_Atom_Forge forge;
};

Plugin::Plugin(const Bundle& bundle, UridMap& map, double sampleRate, std::uint32_t block)
    : urids(map), binary(open(bundle.binary)), blockSize(block), maxBlockLength(std::int32_t(block))
{
    plugin = symbol<LV2_Descriptor_Function>(binary, "lv2_descriptor")(0);
    if (plugin == nullptr)
        throw std::runtime_error("no plug-in in " + bundle.binary);

    // The option holds a pointer to the member, not a copy of the value, so it stays valid as long
    // as the Plugin does. The zeroed entry ends the list.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(maxBlockLength), urids.map(LV2_ATOM__Int),
          &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, urids.feature() };
    const LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
    const LV2_Feature* features[] = { &mapFeature, &bounded, &optionsFeature, nullptr };

    instance = plugin->instantiate(plugin, sampleRate, bundle.path.c_str(), features);
    if (instance == nullptr)
        throw std::runtime_error("instantiate failed");

    // Every port gets a buffer: the plug-in may use any of them.
    audio.reserve(bundle.ports.size());
    atoms.reserve(bundle.ports.size());
    // The plug-in is given the addresses of these elements, so the vector must not reallocate
    // while it fills; the number of ports is an upper bound.
    controls.reserve(bundle.ports.size());

    for (const auto& port : bundle.ports)
    {
        switch (port.kind)
        {
            case Bundle::Port::Kind::audio:
                plugin->connect_port(instance, port.index, audio.emplace_back(blockSize).data());
                break;
            case Bundle::Port::Kind::atom:
                // 16384 bytes make 2048 words of 64 bits.
                atoms.push_back({ port.isInput, std::vector<std::uint64_t>(atomBufferBytes / 8) });
                plugin->connect_port(instance, port.index, atoms.back().words.data());
                break;
            case Bundle::Port::Kind::control:
                plugin->connect_port(instance, port.index, &controls.emplace_back(port.defaultValue));
                break;
        }
    }

    writer = std::make_unique<Writer>();
    lv2_atom_forge_init(&writer->forge, urids.feature());
    // Mapped once here so that preparing a block needs no lookup in the map.
    chunkType = urids.map(LV2_ATOM__Chunk);
    patchSet = urids.map(LV2_PATCH__Set);
    patchProperty = urids.map(LV2_PATCH__property);
    patchValue = urids.map(LV2_PATCH__value);
    midiEvent = urids.map(LV2_MIDI__MidiEvent);

    // LV2 lets a plug-in leave activate and deactivate null.
    if (plugin->activate != nullptr)
        plugin->activate(instance);
}

Plugin::~Plugin()
{
    if (plugin->deactivate != nullptr)
        plugin->deactivate(instance);
    // The descriptor and the code behind it live in the library, so the library is closed last.
    plugin->cleanup(instance);
    dlclose(binary);
}

void Plugin::setParameter(const std::string& uri, float value)
{
    const auto property = urids.map(uri);
    const std::lock_guard<std::mutex> hold(pendingLock);
    // There is one slot: a second call before the next block replaces the first, even for another
    // parameter.
    pending = { property, value };
}

// Rewrites every atom buffer before each run, since the plug-in replaces the output header with
// what it wrote and the input still holds the last block's events.
void Plugin::prepareBlock(const std::vector<TimedMidi>& midi)
{
    for (auto& buffer : atoms)
    {
        auto* bytes = reinterpret_cast<std::uint8_t*>(buffer.words.data());

        if (! buffer.isInput)
        {
            // Room for the plug-in's output, as a chunk of the buffer's size.
            auto* atom = reinterpret_cast<LV2_Atom*>(bytes);
            *atom = { std::uint32_t(atomBufferBytes - sizeof(LV2_Atom)), chunkType };
            continue;
        }

        auto& forge = writer->forge;
        // Starts the forge again at the beginning of this buffer, which drops the previous block's
        // events.
        lv2_atom_forge_set_buffer(&forge, bytes, atomBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);

        const std::lock_guard<std::mutex> hold(pendingLock);
        if (pending)
        {
            LV2_Atom_Forge_Frame set;
            // Frame 0, ahead of the MIDI messages, keeps the sequence in time order.
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &set, 0, patchSet);
            lv2_atom_forge_key(&forge, patchProperty);
            lv2_atom_forge_urid(&forge, pending->first);
            lv2_atom_forge_key(&forge, patchValue);
            lv2_atom_forge_float(&forge, pending->second);
            lv2_atom_forge_pop(&forge, &set);
            // Sends the change once: later blocks, and any further atom input, go without it.
            pending.reset();
        }

        for (const auto& message : midi)
        {
            lv2_atom_forge_frame_time(&forge, message.frame);
            // An event is a time stamp, an atom header and the body. The write pads the body to 64
            // bits, so a 3-byte message takes 8 + 8 + 8 = 24 bytes.
            lv2_atom_forge_atom(&forge, std::uint32_t(message.bytes.size()), midiEvent);
            lv2_atom_forge_write(&forge, message.bytes.data(), std::uint32_t(message.bytes.size()));
        }

        // Closes the sequence; the forge has been adding each event's size to the header of the
        // open frame.
        lv2_atom_forge_pop(&forge, &sequence);
    }
}

// The ports stay connected from the constructor, so this takes no lock and allocates nothing
// itself. Without a new prepareBlock the plug-in would get the same input events again.
void Plugin::runPrepared(std::uint32_t numFrames) { plugin->run(instance, numFrames); }

void Plugin::run()
{
    prepareBlock();
    runPrepared(blockSize);
}

//==============================================================================
Ui::Ui(const Bundle& bundle, Plugin& plugin, UridMap& urids, unsigned long parentWindow) : binary(open(bundle.uiBinary))
{
    ui = symbol<LV2UI_DescriptorFunction>(binary, "lv2ui_descriptor")(0);
    if (ui == nullptr)
        throw std::runtime_error("no UI in " + bundle.uiBinary);

    // The host's window takes the UI's one size; there is nothing to do when it asks.
    resize.handle = this;
    // Zero tells the UI that its request succeeded.
    resize.ui_resize = [](LV2UI_Feature_Handle, int, int) { return 0; };

    // Hands the UI the running instance itself, which works only because both are in one process.
    // The Ui must therefore be destroyed before its Plugin.
    const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, plugin.handle() };
    // NOLINTNEXTLINE(performance-no-int-to-ptr): LV2 takes the parent X window as a pointer-sized handle.
    const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*>(parentWindow) };
    const LV2_Feature mapFeature { LV2_URID__map, urids.feature() };
    const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    const LV2_Feature* features[] = { &instanceAccess, &parent, &mapFeature, &resizeFeature, nullptr };

    // The UI's own changes would go to the plug-in's control port; this host has no use for them.
    const LV2UI_Write_Function ignoreWrites = [](LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {};

    LV2UI_Widget widget = nullptr;
    instance = ui->instantiate(ui, plugin.descriptor().URI, bundle.path.c_str(), ignoreWrites, nullptr, &widget, features);
    if (instance == nullptr)
        throw std::runtime_error("UI instantiate failed");

    // The UI gets its turns only through this interface, so one without it could not be kept going
    // and is refused.
    idleInterface = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
    if (idleInterface == nullptr)
        throw std::runtime_error("the UI has no idle interface");
}

Ui::~Ui()
{
    ui->cleanup(instance);
    // Loading is counted, so when the UI and the plug-in share one library file, this drops only
    // the UI's hold on it.
    dlclose(binary);
}

void Ui::idle() { idleInterface->idle(instance); }

} // namespace lv2host
