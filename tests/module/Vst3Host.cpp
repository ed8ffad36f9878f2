// This translation unit defines the interface IDs of every SDK interface the host uses.
// The interfaces' IDs are defined here, unless the program has them already from JUCE's own
// VST3 hosting (the benchmarks).
#ifndef QUILLWAVE_VST3_IIDS_FROM_JUCE
    #define INIT_CLASS_IID
#endif
#include "Vst3Host.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#undef INIT_CLASS_IID

#include <cstring>
#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
    #include <windows.h>
#else
    #include <dlfcn.h>
#endif

namespace vst3host
{
using namespace Steinberg;

// Stops at the first zero unit or after maxLength units, whichever comes first, so a field filled
// to its last unit without a terminator is not read past its end.
std::string toUtf8(const char16* text, std::size_t maxLength)
{
    std::string result;

    for (std::size_t i = 0; i < maxLength && text[i] != 0; ++i)
    {
        const auto c = static_cast<std::uint32_t>(text[i]);

        if (c < 0x80)
        {
            result += static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            // Two bytes carry 5 + 6 bits: U+00E9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 =
            // 0xA9.
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            // Three bytes carry 4 + 6 + 6 bits: U+20AC gives 0xE2, 0x82, 0xAC.
            result += static_cast<char>(0xE0 | (c >> 12));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    return result;
}

// 128 units is the size of the SDK's String128 fields, which is where such text comes from; a
// shorter buffer must hold its own terminator.
std::string toUtf8(const Vst::TChar* text) { return toUtf8(reinterpret_cast<const char16*>(text), 128); }

std::array<std::uint32_t, 4> idWords(const TUID id)
{
    // TUID is an array of char, which may be signed. Read as unsigned bytes, a value such as 0xF0
    // does not spread its sign bit over the rest of the word when widened.
    const auto* b = reinterpret_cast<const std::uint8_t*>(id);
    const auto bigEndian = [b](int at) -> std::uint32_t
    { return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3]; };

#if COM_COMPATIBLE
    // Windows keeps the first word little-endian and the second as two little-endian halves.
    const std::uint32_t first = (std::uint32_t(b[3]) << 24) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[1]) << 8) | b[0];
    // The halves keep their order and only the bytes inside each are swapped: bytes 4 to 7 of 55
    // 44 77 66 give 0x44556677.
    const std::uint32_t second = (std::uint32_t(b[5]) << 24) | (std::uint32_t(b[4]) << 16) | (std::uint32_t(b[7]) << 8) | b[6];
    return { first, second, bigEndian(8), bigEndian(12) };
#else
    return { bigEndian(0), bigEndian(4), bigEndian(8), bigEndian(12) };
#endif
}

std::string idText(const TUID id)
{
    std::string text;
    // Eight hex digits and the terminator.
    char word[9];

    for (const auto w : idWords(id))
    {
        // The zero padding keeps every word at eight digits, so 0x1F becomes 0000001F and the
        // whole text is 32 digits long.
        std::snprintf(word, sizeof(word), "%08X", w);
        text += word;
    }

    return text;
}

//==============================================================================
tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // A seek may have left the position beyond the end. Taking the smaller of the two keeps the
    // unsigned subtraction from wrapping: with 10 bytes and position 12 it is 10 - 10 = 0.
    const auto available = bytes.size() - std::min(position, bytes.size());
    // A negative request counts as zero. A request for more than is left is cut short and still
    // answers kResultOk, so the reader learns of the end from numBytesRead alone.
    const auto count = std::min<std::size_t>(available, numBytes > 0 ? static_cast<std::size_t>(numBytes) : 0);

    if (count > 0)
        std::memcpy(buffer, bytes.data() + position, count);

    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32>(count);

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    // Must come before the cast below, which would turn a negative count into a huge size.
    if (numBytes < 0)
        return kInvalidArgument;

    const auto count = static_cast<std::size_t>(numBytes);

    // Grows only when the write passes the end: 10 bytes, position 8 and 4 new bytes make 12. A
    // write inside the data overwrites and keeps what follows, and a gap left by a seek past the
    // end is filled with zeros.
    if (position + count > bytes.size())
        bytes.resize(position + count);

    std::memcpy(bytes.data() + position, buffer, count);
    position += count;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    // Any mode other than current or end counts from the start of the stream.
    int64 base = 0;

    if (mode == kIBSeekCur)
        base = static_cast<int64>(position);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64>(bytes.size());

    // A target before the start is refused, leaving both the position and the caller's result as
    // they were.
    if (base + pos < 0)
        return kInvalidArgument;

    // Going past the end is allowed and does not change the size; a read there gives no bytes.
    position = static_cast<std::size_t>(base + pos);

    if (result != nullptr)
        *result = static_cast<int64>(position);

    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = static_cast<int64>(position);
    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, IBStream::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        // The pointer handed out counts as a new reference, which the caller gives back with
        // release. The count never deletes the stream, so its owner must keep it alive for as long
        // as the module may use it.
        addRef();
        *obj = this;
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
void EventList::addNoteOn(int32 sampleOffset, int16 pitch, float velocity)
{
    // Value-initialised, so the fields not set below, such as the bus index and the channel, are
    // zero.
    Vst::Event e {};
    e.type = Vst::Event::kNoteOnEvent;
    e.sampleOffset = sampleOffset;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    // -1 is VST3's way of saying that the host gives this note no ID, which leaves pitch and
    // channel to match the note-off with it.
    e.noteOn.noteId = -1;
    // Events keep the order of the calls and nothing sorts them by sampleOffset, so a test adds
    // them in the order the block should play them.
    events.push_back(e);
}

void EventList::addNoteOff(int32 sampleOffset, int16 pitch)
{
    Vst::Event e {};
    e.type = Vst::Event::kNoteOffEvent;
    e.sampleOffset = sampleOffset;
    e.noteOff.pitch = pitch;
    e.noteOff.noteId = -1;
    events.push_back(e);
}

tresult PLUGIN_API EventList::getEvent(int32 index, Vst::Event& e)
{
    // Checked before the index is cast to unsigned; a refused index leaves e untouched.
    if (index < 0 || index >= getEventCount())
        return kInvalidArgument;
    e = events[std::size_t(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Vst::Event& e)
{
    events.push_back(e);
    return kResultOk;
}

// Hands itself out without counting: addRef and release are constants here, and the list lives
// exactly as long as its owner, normally a StereoBlock.
tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, Vst::IEventList::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        *obj = this;
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
tresult PLUGIN_API HostApplication::getName(Vst::String128 name)
{
    const char* hostName = "Quillwave test host";
    // Widening one char at a time is enough because the name is plain ASCII; its 19 characters and
    // terminator fit easily in the 128 units of String128.
    std::size_t i = 0;

    for (; hostName[i] != 0; ++i)
        name[i] = static_cast<Vst::TChar>(hostName[i]);

    name[i] = 0;
    return kResultOk;
}

// This host makes no objects, such as messages, for a module. The null pointer and the result code
// both tell the module so.
tresult PLUGIN_API HostApplication::createInstance(TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        *obj = this;
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
namespace
{
#if defined(__aarch64__)
    constexpr const char* machineFolder = "aarch64-linux";
#elif ! defined(_WIN32)
    constexpr const char* machineFolder = "x86_64-linux";
#endif

    // Off Windows, /x/Foo.vst3 becomes /x/Foo.vst3/Contents/x86_64-linux/Foo.so. The library must
    // therefore be named like the bundle, so a renamed bundle folder is not found.
    std::string binaryInsideBundle(const std::string& bundlePath)
    {
        auto bundle = std::filesystem::path(bundlePath).lexically_normal();
        // A trailing slash leaves an empty last component, from which no library name could be
        // taken; the parent path is the same folder without the slash.
        if (! bundle.has_filename())
            bundle = bundle.parent_path();
#ifdef _WIN32
        // A bundle folder holds the DLL, named like the bundle; a plain DLL is the module itself.
        if (std::filesystem::is_directory(bundle))
            return (bundle / "Contents" / "x86_64-win" / bundle.filename()).string();
        return bundle.string();
#else
        return (bundle / "Contents" / machineFolder / bundle.stem()).string() + ".so";
#endif
    }

    // Gives null for a name the library does not export. The caller casts the result, so the
    // signature written there has to match the module's function.
    void* findSymbol(void* handle, const char* name)
    {
#ifdef _WIN32
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
        return dlsym(handle, name);
#endif
    }
} // namespace

// The order is fixed: load the library, run its entry function, then look up the factory function.
// A step that fails throws, so a constructed Module has a factory function to call.
Module::Module(const std::string& bundlePath) : binary(binaryInsideBundle(bundlePath))
{
#ifdef _WIN32
    handle = LoadLibraryA(binary.c_str());
    if (handle == nullptr)
        throw std::runtime_error("cannot load " + binary);

    auto* initDll = reinterpret_cast<bool (*)()>(findSymbol(handle, "InitDll"));
    // A missing exit function does not stop the loading; exit() then returns false.
    exitModule = reinterpret_cast<bool (*)()>(findSymbol(handle, "ExitDll"));

    if (initDll == nullptr || ! initDll())
        throw std::runtime_error("InitDll failed");
#else
    // RTLD_NOW resolves every function at once, so an unresolved symbol fails here with a message
    // rather than at some later call. RTLD_LOCAL keeps the module's symbols from satisfying those
    // of libraries loaded later.
    handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw std::runtime_error(std::string("cannot load module: ") + dlerror());

    auto* moduleEntry = reinterpret_cast<bool (*)(void*)>(findSymbol(handle, "ModuleEntry"));
    exitModule = reinterpret_cast<bool (*)()>(findSymbol(handle, "ModuleExit"));

    // The entry function receives the library handle, and its refusal counts as a failed load.
    if (moduleEntry == nullptr || ! moduleEntry(handle))
        throw std::runtime_error("ModuleEntry failed");
#endif

    getFactory = reinterpret_cast<GetFactoryProc>(findSymbol(handle, "GetPluginFactory"));
    if (getFactory == nullptr)
        throw std::runtime_error("no GetPluginFactory");
}

bool Module::exit()
{
    const auto exitFunction = exitModule;
    // Cleared before the call, so the module's exit function runs once at most. After an explicit
    // exit() the destructor's call does nothing, and a second explicit call returns false.
    exitModule = nullptr;
    return exitFunction != nullptr && exitFunction();
}

Module::~Module()
{
    // Runs while the library's code is still mapped. For the same reason every Ref to an object
    // from this module must be gone before the Module is, as release() is code inside the library.
    exit();

#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

// GetPluginFactory returns a reference that already belongs to the caller, so Ref adopts it
// without addRef.
Ref<IPluginFactory> Module::createFactory() const { return Ref<IPluginFactory>(getFactory()); }

//==============================================================================
namespace
{
    template <typename Interface>
    Ref<Interface> createObject(IPluginFactory& factory, const TUID classId)
    {
        // The object is requested by Interface's own ID, which is what makes the cast from void*
        // below valid. The reference arrives counted and Ref takes it over.
        void* object = nullptr;
        if (factory.createInstance(classId, Interface::iid, &object) != kResultOk || object == nullptr)
            throw std::runtime_error("createInstance failed");
        return Ref<Interface>(static_cast<Interface*>(object));
    }
} // namespace

// Builds the pair in a host's order: find the audio class, create and initialise the component,
// ask it for its controller's class, create and initialise that, then connect the two. The host
// object is passed by address and must outlive the instance.
Instance::Instance(const Module& module, HostApplication& host) : factory(module.createFactory())
{
    PClassInfo info {};
    bool found = false;

    // A factory may also list other classes, such as the edit controller, so the category decides.
    // The loop ends at the first match, which leaves that class in info for the creation below.
    for (int32 i = 0; i < factory->countClasses() && ! found; ++i)
        found = factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0;

    if (! found)
        throw std::runtime_error("no audio module class");

    component = createObject<Vst::IComponent>(*factory.get(), info.cid);
    if (component->initialize(&host) != kResultOk)
        throw std::runtime_error("component initialize failed");

    // The component alone knows which controller class belongs to it; a component that names none
    // is treated as an error.
    if (component->getControllerClassId(controllerClassId) != kResultOk)
        throw std::runtime_error("no controller class ID");

    controller = createObject<Vst::IEditController>(*factory.get(), controllerClassId);
    if (controller->initialize(&host) != kResultOk)
        throw std::runtime_error("controller initialize failed");

    componentConnection = component.query<Vst::IConnectionPoint>();
    controllerConnection = controller.query<Vst::IConnectionPoint>();

    // Connection points are optional in this host: unless both sides have one, neither is
    // connected and the destructor skips the disconnecting by the same test.
    if (componentConnection && controllerConnection)
    {
        componentConnection->connect(controllerConnection.get());
        controllerConnection->connect(componentConnection.get());
    }

    // Another interface of the component, not a separate object. It stays empty, without an
    // exception, if the component does not offer it.
    processor = component.query<Vst::IAudioProcessor>();
}

// Undoes the constructor: disconnect while both objects still work, then terminate the controller
// before the component. The remaining Refs are released afterwards in reverse order of
// declaration, so the factory goes last.
Instance::~Instance()
{
    if (componentConnection && controllerConnection)
    {
        componentConnection->disconnect(controllerConnection.get());
        controllerConnection->disconnect(componentConnection.get());
    }

    // Assignment swaps with an empty temporary, which releases the processor interface at the end
    // of this statement, before terminate.
    processor = {};
    controller->terminate();
    component->terminate();
}

std::vector<std::uint8_t> Instance::saveComponentState() const
{
    MemoryStream stream;
    if (component->getState(&stream) != kResultOk)
        throw std::runtime_error("getState failed");
    return stream.bytes;
}

void Instance::restoreState(const std::vector<std::uint8_t>& bytes) const
{
    MemoryStream forComponent { bytes };
    if (component->setState(&forComponent) != kResultOk)
        throw std::runtime_error("component setState failed");

    // Reading moves a stream's position, so the controller gets a stream of its own that starts at
    // the first byte.
    MemoryStream forController { bytes };
    controller->setComponentState(&forController);
}

// The channel pointers are taken after both vectors have their size, which holds because left and
// right are declared before channels. Resizing either vector later would leave the pointers
// dangling.
StereoBlock::StereoBlock(Steinberg::int32 numSamples)
    : left(std::size_t(numSamples)), right(std::size_t(numSamples)), channels { left.data(), right.data() }
{
    output.numChannels = 2;
    output.channelBuffers32 = channels;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = numSamples;
    data.numOutputs = 1;
    data.outputs = &output;
    // Events are reached through this pointer, so they can be added or cleared between process
    // calls without touching data. No input bus is set: the block offers notes and no audio input.
    data.inputEvents = &events;
}

} // namespace vst3host
