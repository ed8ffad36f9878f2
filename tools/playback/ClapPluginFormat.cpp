/*
 * Loads CLAP modules and presents their plug-ins through JUCE's hosting classes. Scanning opens a
 * module briefly and turns each descriptor into a PluginDescription whose uniqueId is a hash of
 * the CLAP ID; creating an instance loads the module again, finds the plug-in by that hash and
 * activates it. Each block then gathers parameter changes and MIDI into one event list, runs the
 * plug-in and copies two channels into JUCE's buffer. Load failures travel as std::runtime_error
 * and end in the format's own methods, as an empty scan or as a message to the creation callback.
 */
#include "ClapPluginFormat.h"

#include "ClapHost.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace quillwave::render
{
namespace
{
    // CLAP 1.2's tail extension, which the 1.1 headers lack: the same ID and layout in every
    // plug-in that offers it.
    constexpr const char* tailExtensionId = "clap.tail";
    struct TailExtension
    {
        std::uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
    };

    bool hasFeature(const clap_plugin_descriptor_t& descriptor, const char* feature)
    {
        // The list ends with a null pointer; a descriptor with no list at all counts as having no
        // features.
        for (auto* const* f = descriptor.features; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp(*f, feature) == 0)
                return true;
        return false;
    }

    juce::PluginDescription describe(const clap_plugin_descriptor_t& descriptor, const juce::String& path)
    {
        juce::PluginDescription description;
        description.name = juce::String::fromUTF8(descriptor.name);
        description.descriptiveName = description.name;
        description.pluginFormatName = ClapPluginFormat::formatName;
        description.category = hasFeature(descriptor, CLAP_PLUGIN_FEATURE_INSTRUMENT) ? "Instrument" : "Effect";
        description.manufacturerName = juce::String::fromUTF8(descriptor.vendor != nullptr ? descriptor.vendor : "");
        description.version = juce::String::fromUTF8(descriptor.version != nullptr ? descriptor.version : "");
        description.fileOrIdentifier = path;
        // idOf computes this same hash to find the plug-in again, so the two must change together.
        description.uniqueId = juce::String::fromUTF8(descriptor.id).hashCode();
        description.isInstrument = hasFeature(descriptor, CLAP_PLUGIN_FEATURE_INSTRUMENT);
        // Fixed rather than asked of the plug-in, since no instance exists during a scan; they
        // match the single stereo output bus that ClapInstance declares.
        description.numInputChannels = 0;
        description.numOutputChannels = 2;
        return description;
    }

    // A CLAP parameter as JUCE's hosting shows one: its value 0..1 over the parameter's range.
    class ClapParameter final : public juce::HostedAudioProcessorParameter
    {
    public:
        ClapParameter(const claphost::Instance& plugin, const clap_plugin_params_t& params, const clap_param_info_t& info)
            : instance(plugin), extension(params), id(info.id), name(juce::String::fromUTF8(info.name)), minimum(info.min_value),
              maximum(info.max_value), defaultValue(toNormalised(info.default_value)), value(toNormalised(plugin.parameterValue(info.id)))
        {
        }

        juce::String getParameterID() const override { return juce::String(id); }
        float getValue() const override { return value; }
        // Only notes the value: the plug-in hears of it when processBlock calls takeChange, so of
        // several sets between two blocks just the last one arrives.
        void setValue(float newValue) override
        {
            value = newValue;
            changed = true;
        }
        float getDefaultValue() const override { return defaultValue; }
        juce::String getName(int maximumLength) const override { return name.substring(0, maximumLength); }
        juce::String getLabel() const override { return {}; }

        juce::String getText(float normalised, int maximumLength) const override
        {
            char text[256] {};
            // A plug-in that cannot word the value gets the bare number in its own range instead.
            if (! extension.value_to_text(&instance.plugin(), id, toPlain(normalised), text, sizeof text))
                return juce::String(toPlain(normalised));
            return juce::String::fromUTF8(text).substring(0, maximumLength);
        }

        float getValueForText(const juce::String& text) const override
        {
            double plain = 0.0;
            // Text the plug-in cannot parse yields the current value, so a bad entry changes
            // nothing.
            return extension.text_to_value(&instance.plugin(), id, text.toRawUTF8(), &plain) ? toNormalised(plain) : value;
        }

        // The change since the last block, as the plain value the plug-in takes; once.
        std::optional<double> takeChange()
        {
            if (! changed)
                return std::nullopt;
            changed = false;
            return toPlain(value);
        }

        clap_id clapId() const { return id; }

    private:
        float toNormalised(double plain) const
        {
            // Over a range of -12 to 12, a plain 6 becomes 18 / 24 = 0.75, and toPlain turns 0.75
            // back into 6. Values outside the range are clamped, and an empty range gives 0 rather
            // than a division by zero.
            return maximum > minimum ? float(juce::jlimit(0.0, 1.0, (plain - minimum) / (maximum - minimum))) : 0.0f;
        }
        double toPlain(float normalised) const { return minimum + double(normalised) * (maximum - minimum); }

        const claphost::Instance& instance;
        const clap_plugin_params_t& extension;
        clap_id id;
        juce::String name;
        // Declared before defaultValue and value because members are initialised in declaration
        // order, and the initialisers of those two call toNormalised, which reads this range.
        double minimum, maximum;
        float defaultValue;
        float value;
        bool changed = false;
    };

    // One plug-in with a module loaded for it alone. The JUCE side is fixed at no inputs, one
    // stereo output, one program and no editor.
    class ClapInstance final : public juce::AudioPluginInstance
    {
    public:
        // Throws std::runtime_error when the module does not load or has no plug-in of that description.
        ClapInstance(const juce::PluginDescription& describedAs, const std::string& path)
            : juce::AudioPluginInstance(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo())), description(describedAs),
              module(path), instance(module, idOf(module, describedAs))
        {
            // A plug-in without the params extension simply shows no parameters, and an index
            // whose info it refuses is skipped.
            if (const auto* params = instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS))
                for (std::uint32_t i = 0; i < params->count(&instance.plugin()); ++i)
                {
                    clap_param_info_t info {};
                    if (params->get_info(&instance.plugin(), i, &info))
                    {
                        auto parameter = std::make_unique<ClapParameter>(instance, *params, info);
                        // A plain pointer for processBlock to walk; the next line gives ownership
                        // to the JUCE base class, which keeps the parameter as long as the
                        // instance lives.
                        parameters.push_back(parameter.get());
                        addHostedParameter(std::move(parameter));
                    }
                }
        }

        ~ClapInstance() override { instance.deactivate(); }

        void fillInPluginDescription(juce::PluginDescription& out) const override { out = description; }
        const juce::String getName() const override { return description.name; }

        // A plug-in that refuses to activate at that rate plays silence.
        void prepareToPlay(double sampleRate, int blockSize) override
        {
            // CLAP allows activation only from the inactive state, so a new rate or block size
            // means deactivating first.
            instance.deactivate();
            rate = sampleRate;
            // The block size is raised to at least 1, the smallest maximum frame count CLAP
            // accepts.
            active = instance.activate(sampleRate, std::uint32_t(juce::jmax(1, blockSize)));
        }

        void releaseResources() override
        {
            instance.deactivate();
            active = false;
        }

        bool isActive() const { return active; }

        void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override
        {
            events.clear();
            // Changes go in first, at frame 0, because CLAP wants its events sorted by time and
            // the MIDI that follows comes in rising sample order.
            for (auto* parameter : parameters)
                if (const auto change = parameter->takeChange())
                    events.addParameter(0, parameter->clapId(), *change);
            for (const auto metadata : midiMessages)
                if (metadata.numBytes <= 3)
                    events.addMidi(std::uint32_t(juce::jmax(0, metadata.samplePosition)), metadata.data[0],
                                   metadata.numBytes > 1 ? metadata.data[1] : 0, metadata.numBytes > 2 ? metadata.data[2] : 0);

            const auto frames = std::uint32_t(buffer.getNumSamples());
            // Cleared before the early return below, so an inactive plug-in or a failed process
            // call leaves silence, not whatever the caller had in the buffer.
            buffer.clear();
            if (! active || instance.process(frames, events, left, right) == CLAP_PROCESS_ERROR)
                return;
            if (frames > 0 && buffer.getNumChannels() >= 2)
            {
                buffer.copyFrom(0, 0, left.data(), int(frames));
                buffer.copyFrom(1, 0, right.data(), int(frames));
            }
        }

        double getTailLengthSeconds() const override
        {
            const auto* tail = static_cast<const TailExtension*>(instance.plugin().get_extension(&instance.plugin(), tailExtensionId));
            // The plug-in counts its tail in frames: 96000 at 48 kHz is 2 seconds. Until
            // prepareToPlay has set a rate, the answer is 0, as it is without the extension.
            return tail != nullptr && tail->get != nullptr && rate > 0.0 ? double(tail->get(&instance.plugin())) / rate : 0.0;
        }

        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram(int) override {}
        const juce::String getProgramName(int) override { return {}; }
        void changeProgramName(int, const juce::String&) override {}

        void getStateInformation(juce::MemoryBlock& destination) override
        {
            const auto state = instance.saveState();
            // Emptied first, so a plug-in that saves no state leaves an empty block and not the
            // caller's old bytes.
            destination.reset();
            if (state.has_value())
                destination.append(state->data(), state->size());
        }

        void setStateInformation(const void* data, int size) override
        {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            // A negative size counts as no bytes.
            instance.loadState({ bytes, bytes + juce::jmax(0, size) });
        }

    private:
        static const char* idOf(const claphost::Module& module, const juce::PluginDescription& description)
        {
            for (const auto* descriptor : module.descriptors())
                if (juce::String::fromUTF8(descriptor->id).hashCode() == description.uniqueId)
                    return descriptor->id;
            throw std::runtime_error("the module has no such plug-in");
        }

        juce::PluginDescription description;
        // Must stay above instance: the instance is built from the module, and members are
        // destroyed in reverse order, so it goes while the module's code is still loaded.
        claphost::Module module;
        claphost::Instance instance;
        std::vector<ClapParameter*> parameters;
        claphost::InputEvents events;
        std::vector<float> left, right;
        double rate = 0.0;
        bool active = false;
    };
} // namespace

// Judges by extension and existence alone, without loading anything; findAllTypesForFile does the
// loading.
bool ClapPluginFormat::fileMightContainThisPluginType(const juce::String& fileOrIdentifier)
{
    const juce::File file(fileOrIdentifier);
    return file.hasFileExtension("clap") && file.existsAsFile();
}

void ClapPluginFormat::findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>& results, const juce::String& fileOrIdentifier)
{
    if (! fileMightContainThisPluginType(fileOrIdentifier))
        return;
    try
    {
        const claphost::Module module(fileOrIdentifier.toStdString());
        // The descriptors belong to the module, which closes at the end of this block, so describe
        // copies their strings into JUCE's own.
        for (const auto* descriptor : module.descriptors())
            results.add(new juce::PluginDescription(describe(*descriptor, fileOrIdentifier)));
    }
    catch (const std::runtime_error&)
    {
        // Not a CLAP module that loads: no plug-ins in it.
    }
}

bool ClapPluginFormat::doesPluginStillExist(const juce::PluginDescription& description)
{
    return juce::File(description.fileOrIdentifier).existsAsFile();
}

void ClapPluginFormat::createPluginInstance(const juce::PluginDescription& description, double sampleRate, int blockSize,
                                            PluginCreationCallback callback)
{
    try
    {
        auto instance = std::make_unique<ClapInstance>(description, description.fileOrIdentifier.toStdString());
        // Activated here, before the caller sees it, so that a refused sample rate comes back as
        // an error and not as an instance that plays silence.
        instance->prepareToPlay(sampleRate, blockSize);
        if (! instance->isActive())
            callback(nullptr, "the plug-in did not activate at " + juce::String(sampleRate) + " Hz");
        else
            callback(std::move(instance), {});
    }
    catch (const std::runtime_error& error)
    {
        callback(nullptr, error.what());
    }
}

} // namespace quillwave::render
