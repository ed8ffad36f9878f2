#pragma once

// A minimal LV2 host on nothing but LV2's C headers: it reads what it needs from a bundle's
// description files (as much Turtle as JUCE writes), runs the plug-in and embeds its X11 UI.
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lv2host
{

// The URIs a host hands out as numbers, shared by the plug-in and its UI.
class UridMap
{
public:
    UridMap();
    LV2_URID map(const std::string& uri);
    LV2_URID_Map* feature() { return &mapFeature; }

private:
    std::mutex lock; // the plug-in may map from any thread
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map mapFeature;
};

// What a host reads from a bundle before loading it.
struct Bundle
{
    explicit Bundle(const std::string& path);

    struct Port
    {
        std::uint32_t index = 0;
        enum class Kind
        {
            audio,
            atom,
            control
        } kind = Kind::control;
        bool isInput = false;
        float defaultValue = 0;
    };

    std::string path;
    std::string binary;   // the plug-in's shared library
    std::string uiBinary; // its UI's (JUCE's is the same)
    std::vector<Port> ports;
    std::map<std::string, std::string> parameters; // URI by label
};

// One instance, activated. Its blocks may run on another thread than the rest.
class Plugin
{
public:
    Plugin(const Bundle& bundle, UridMap& urids, double sampleRate, std::uint32_t blockSize);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    struct TimedMidi
    {
        std::uint32_t frame = 0;
        std::array<std::uint8_t, 3> bytes {};
    };

    // Writes the next block's input: the parameter change set last, if any, then these
    // messages (in frame order).
    void prepareBlock(const std::vector<TimedMidi>& midi = {});

    // Runs the block prepared, numFrames long (at most the block size), as a host's audio
    // thread does: nothing of the host's runs in it.
    void runPrepared(std::uint32_t numFrames);

    // One block of silence, with the parameter change set last, if any.
    void run();

    // Sets a parameter with the next block, as a host's control does.
    void setParameter(const std::string& uri, float value);

    const LV2_Descriptor& descriptor() const { return *plugin; }
    LV2_Handle handle() const { return instance; }

private:
    UridMap& urids;
    void* binary = nullptr;
    const LV2_Descriptor* plugin = nullptr;
    LV2_Handle instance = nullptr;
    std::uint32_t blockSize;

    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    struct AtomBuffer
    {
        bool isInput;
        std::vector<std::uint64_t> words; // 64-bit aligned, as atoms need
    };
    std::vector<AtomBuffer> atoms;
    std::int32_t maxBlockLength;
    std::vector<LV2_Options_Option> options;

    struct Writer;
    std::unique_ptr<Writer> writer; // the input sequence's atoms
    LV2_URID chunkType, patchSet, patchProperty, patchValue, midiEvent;

    std::mutex pendingLock;
    std::optional<std::pair<LV2_URID, float>> pending;
};

// The plug-in's X11 UI, embedded in a host's window and kept going by the host's idle calls.
class Ui
{
public:
    Ui(const Bundle& bundle, Plugin& plugin, UridMap& urids, unsigned long parentWindow);
    ~Ui();
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    // What a host's UI thread does between its other work.
    void idle();

private:
    void* binary = nullptr;
    const LV2UI_Descriptor* ui = nullptr;
    LV2UI_Handle instance = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    LV2UI_Resize resize {};
};

} // namespace lv2host
