// The app's settings file from arbitrary bytes, loaded as the app starts and saved as it quits,
// with stand-in audio devices and no window: nothing crashes, leaks or hangs; the file is never
// written over while it loads (a damaged one is only moved aside, unchanged); the knobs are
// unchanged or grid values in 0..1; and the file the app then saves loads again, unharmed, to the
// same knobs and saves to the same bytes.
#include "AppSettings.h"
#include "AudioSession.h"
#include "FuzzSupport.h"
#include "KnobMemory.h"
#include "MidiInputWatcher.h"
#include "ZuvavidizoPlugin.h"

#include <alsa/asoundlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
using quillwave::fuzzing::check;
using quillwave::fuzzing::onTheGrid;

using quillwave::parameterTable;
using namespace quillwave::standalone;

// ALSA prints a line each time JUCE looks for MIDI inputs on a machine without a sequencer, and
// the app logs each damaged settings file: neither is news here.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct QuietLogger final : juce::Logger
{
    void logMessage(const juce::String&) override {}
};

// An audio device that opens with whatever it is given, and plays nothing.
class StandInDevice final : public juce::AudioIODevice
{
public:
    StandInDevice(const juce::String& name, const juce::String& type) : juce::AudioIODevice(name, type) {}

    juce::StringArray getOutputChannelNames() override { return { "left", "right" }; }
    juce::StringArray getInputChannelNames() override { return { "in 1", "in 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 256, 512, 1024 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double sampleRate, int bufferSize) override
    {
        activeInputs = inputs;
        activeOutputs = outputs;
        rate = sampleRate;
        size = bufferSize;
        opened = true;
        return {};
    }

    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return size; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger activeInputs, activeOutputs;
    double rate = 48000.0;
    int size = 512;
    bool opened = false;
};

// The app's two kinds of device, by name, with two devices each.
class StandInDeviceType final : public juce::AudioIODeviceType
{
public:
    StandInDeviceType(const juce::String& name, bool separateInputs) : juce::AudioIODeviceType(name), separate(separateInputs) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return { "system", "Quillwave" }; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr ? -1 : getDeviceNames(asInput).indexOf(device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return separate; }

    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String& input) override
    {
        const auto name = output.isNotEmpty() ? output : input;
        return getDeviceNames(false).contains(name) ? new StandInDevice(name, getTypeName()) : nullptr;
    }

private:
    bool separate;
};

class StandInDeviceManager final : public juce::AudioDeviceManager
{
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add(new StandInDeviceType("JACK", false));
        types.add(new StandInDeviceType("ALSA", true));
    }
};

using Knobs = std::array<float, parameterTable.size()>;

Knobs knobsOf(const quillwave::ZuvavidizoPlugin& plugin)
{
    Knobs knobs;
    for (std::size_t k = 0; k < knobs.size(); ++k)
        knobs[k] = plugin.rawParameterValues[k]->load();
    return knobs;
}

std::string contentsOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return { static_cast<const char*>(bytes.getData()), bytes.getSize() };
}

// One run of the app, as App::initialise and App::shutdown go: the knobs it started with. The
// file holds `input`, if given: loading leaves it so, or moves it aside whole.
Knobs runTheApp(const juce::File& file, const std::string* input = nullptr)
{
    const auto settings = AppSettings::open(file);

    if (input != nullptr)
    {
        const auto damaged = AppSettings::damagedCopyOf(file);
        check(file.existsAsFile() ? contentsOf(file) == *input && ! damaged.exists() : contentsOf(damaged) == *input,
              "loading the settings wrote over the file");
    }

    quillwave::ZuvavidizoPlugin plugin;
    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        plugin.parameterState.getParameter(parameterTable[k].id)->setValueNotifyingHost(0.1f + 0.13f * float(k));
    const auto before = knobsOf(plugin);

    KnobMemory::restore(plugin, *settings);
    const auto knobs = knobsOf(plugin);
    for (std::size_t k = 0; k < knobs.size(); ++k)
        check(knobs[k] == before[k] || onTheGrid(knobs[k]), "a knob left the grid");

    {
        StandInDeviceManager devices;
        const auto setup = settings->getXmlValue(AudioSession::settingsKey);
        devices.initialise(0, 2, setup.get(), true);
        const MidiInputWatcher midiInputs(devices, *settings);

        KnobMemory::save(plugin, *settings);
        if (const auto state = devices.createStateXml())
            settings->setValue(AudioSession::settingsKey, state.get());
    }

    check(settings->saveIfNeeded(), "the settings could not be saved");
    return knobs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quillwave::fuzzing::startJuce();
    static QuietLogger quiet;
    static const bool quietened = (snd_lib_error_set_handler(quietAlsa), juce::Logger::setCurrentLogger(&quiet), true);
    static_cast<void>(quietened);

    static const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quillwave-settings-fuzz-" + juce::String(int(getpid())));
    folder.deleteRecursively();
    check(folder.createDirectory(), "cannot make a scratch folder");

    const auto file = folder.getChildFile("Quillwave.settings");
    const std::string input(reinterpret_cast<const char*>(data), size);
    check(size > 0 ? file.replaceWithData(data, size) : file.create().wasOk(), "cannot write the input"); // an empty file too

    const auto knobs = runTheApp(file, &input);
    const auto saved = contentsOf(file);
    const auto damaged = AppSettings::damagedCopyOf(file);
    damaged.deleteFile();

    check(runTheApp(file) == knobs, "the saved knobs did not come back");
    check(! damaged.exists(), "the app set its own settings file aside");
    check(contentsOf(file) == saved, "loading and saving the app's own settings changed them");

    folder.deleteRecursively();
    return 0;
}
