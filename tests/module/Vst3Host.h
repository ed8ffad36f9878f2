#pragma once

// A minimal VST3 host built on nothing but the SDK's interface headers: it loads a module the
// way a DAW does and lets the tests look at what a host sees.
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vst3host
{

std::string toUtf8(const Steinberg::Vst::TChar* text);
std::string toUtf8(const Steinberg::char16* text, std::size_t maxLength);

// The four 32-bit words of a class ID, whatever the platform's byte layout, and the SDK's
// 32-digit text form of them.
std::array<std::uint32_t, 4> idWords(const Steinberg::TUID id);
std::string idText(const Steinberg::TUID id);

// Holds one reference to a COM-style interface pointer.
template <typename Interface>
class Ref
{
public:
    Ref() = default;
    explicit Ref(Interface* owned) : object(owned) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object(other.object) { other.object = nullptr; }
    Ref& operator=(Ref&& other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~Ref()
    {
        if (object != nullptr)
            object->release();
    }

    Interface* get() const { return object; }
    Interface* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

    // Asks any object for another of its interfaces; empty if it has none.
    template <typename Other>
    Ref<Other> query() const
    {
        void* result = nullptr;
        if (object == nullptr || object->queryInterface(Other::iid, &result) != Steinberg::kResultOk)
            return {};
        return Ref<Other>(static_cast<Other*>(result));
    }

private:
    Interface* object = nullptr;
};

// A growable in-memory stream, as hosts use for component state.
class MemoryStream final : public Steinberg::IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> initialBytes) : bytes(std::move(initialBytes)) {}
    virtual ~MemoryStream() = default;

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override { return --refCount; } // lives on the stack

    std::vector<std::uint8_t> bytes;

private:
    std::size_t position = 0;
    Steinberg::uint32 refCount = 1;
};

// The events of one block, handed to the plug-in's process call.
class EventList final : public Steinberg::Vst::IEventList
{
public:
    virtual ~EventList() = default;

    void addNoteOn(Steinberg::int32 sampleOffset, Steinberg::int16 pitch, float velocity);
    void addNoteOff(Steinberg::int32 sampleOffset, Steinberg::int16 pitch);
    void clear() { events.clear(); }

    Steinberg::int32 PLUGIN_API getEventCount() override { return Steinberg::int32(events.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<Steinberg::Vst::Event> events;
};

// One block as a host hands it to process: 32-bit samples into one stereo output bus, in real
// time, with the event list as its input events. (It points into itself: it stays where it is.)
struct StereoBlock
{
    explicit StereoBlock(Steinberg::int32 numSamples);
    StereoBlock(const StereoBlock&) = delete;
    StereoBlock& operator=(const StereoBlock&) = delete;

    std::vector<float> left, right;
    float* channels[2];
    Steinberg::Vst::AudioBusBuffers output {};
    EventList events;
    Steinberg::Vst::ProcessData data {};
};

// The host application interface a module's objects receive at initialize.
class HostApplication final : public Steinberg::Vst::IHostApplication
{
public:
    virtual ~HostApplication() = default;
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

// A loaded module: the platform's library loading, its entry and exit functions and its
// factory. Throws std::runtime_error when the module cannot be loaded.
class Module
{
public:
    explicit Module(const std::string& bundlePath);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // A new factory from the module's GetPluginFactory, owned by the caller.
    Ref<Steinberg::IPluginFactory> createFactory() const;

    // Calls the module's exit function now rather than at unloading; returns its answer.
    bool exit();

private:
    std::string binary;
    void* handle = nullptr;
    using GetFactoryProc = Steinberg::IPluginFactory*(PLUGIN_API*) ();
    GetFactoryProc getFactory = nullptr;
    bool (*exitModule)() = nullptr;
};

// One plug-in instance as a host makes it: the audio module and its edit controller,
// initialised and connected.
struct Instance
{
    Instance(const Module& module, HostApplication& host);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Ref<Steinberg::IPluginFactory> factory;
    Ref<Steinberg::Vst::IComponent> component;
    Ref<Steinberg::Vst::IEditController> controller;
    Ref<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::TUID controllerClassId {};

    std::vector<std::uint8_t> saveComponentState() const;
    void restoreState(const std::vector<std::uint8_t>& bytes) const; // component, then controller

private:
    Ref<Steinberg::Vst::IConnectionPoint> componentConnection;
    Ref<Steinberg::Vst::IConnectionPoint> controllerConnection;
};

} // namespace vst3host
