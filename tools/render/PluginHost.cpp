/*
 * Loads one plug-in instance, gives it a stereo output and keeps it prepared for offline
 * processing until destruction. Starting state is built in a fixed order: a preset file is loaded
 * first, then single parameter values go on top, and applyStartingValues flushes both into the
 * plug-in and prepares it again. Loading a preset only sets presetLoaded, so applyStartingValues
 * must follow it even when there are no settings. Parameters are found by any of the forms in
 * which the plug-in formats expose their IDs, or by name.
 */
#include "PluginHost.h"

#include "ClapPluginFormat.h"
#include "ToolError.h"

#include <iomanip>
#include <ostream>

namespace quillwave::render
{
namespace
{
    // The VST3 parameter number a JUCE plug-in gives a parameter ID.
    juce::String vst3ParameterNumber(const juce::String& parameterId)
    {
        // The mask drops the sign bit, so the number is never negative: "p0" hashes to 112 * 31 +
        // 48 and gives "3520", while a hash of -1 would give "2147483647".
        return juce::String(static_cast<juce::uint32>(parameterId.hashCode()) & 0x7fffffffu);
    }

    // How a host names the parameter with this ID: VST3 by number; LV2 by the parameter's
    // property URI, which JUCE's LV2 client ends with ":" and the ID.
    bool hostedIdMatches(const juce::String& hostedId, const juce::String& parameterId)
    {
        // The colon keeps one ID from matching the end of a longer one: "p0" fits a URI ending in
        // ":p0" but not one ending in ":xp0".
        return hostedId == parameterId || hostedId == vst3ParameterNumber(parameterId) || hostedId.endsWith(":" + parameterId);
    }

    juce::String describeBus(const juce::AudioProcessor::Bus& bus)
    {
        return bus.getName() + " (" + bus.getCurrentLayout().getDescription() + ")";
    }
} // namespace

// Members are initialised in the order the header declares them, so bundle must stay declared
// before description, which refers to what it returns, and before plugin, which it creates. The
// plug-in is then also destroyed before the bundle.
PluginHost::PluginHost(const juce::String& bundlePath, double rate, int size)
    : bundle(juce::File::getCurrentWorkingDirectory().getChildFile(bundlePath)), description(bundle.description()),
      plugin(bundle.createInstance(rate, size)), sampleRate(rate), blockSize(size)
{
    const auto name = description.fileOrIdentifier.toStdString();

    juce::AudioProcessor::BusesLayout stereoOut;
    stereoOut.outputBuses.add(juce::AudioChannelSet::stereo());
    // A layout needs an entry for each bus, so the inputs are listed as disabled rather than left
    // out.
    for (int i = 0; i < plugin->getBusCount(true); ++i)
        stereoOut.inputBuses.add(juce::AudioChannelSet::disabled());

    // A throw here skips the destructor, but nothing has been prepared yet, so there is nothing to
    // release; the unique_ptr still deletes the instance.
    if (! plugin->setBusesLayout(stereoOut))
        throw ToolError("the plug-in has no stereo output: " + name);

    // Set before prepare(), so that the plug-in already knows it runs offline when it sets itself
    // up.
    plugin->setNonRealtime(true);
    prepare();
}

PluginHost::~PluginHost()
{
    if (plugin != nullptr)
        plugin->releaseResources();
}

void PluginHost::prepare()
{
    plugin->enableAllBuses();
    plugin->prepareToPlay(sampleRate, blockSize);
}

juce::AudioProcessorParameter& PluginHost::findParameter(const juce::String& nameOrId) const
{
    const auto& parameters = plugin->getParameters();

    // IDs are tried on the whole list before names, so an ID wins over another parameter's
    // identical name. IDs must match in letter case.
    for (auto* parameter : parameters)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            if (hostedIdMatches(hosted->getParameterID(), nameOrId))
                return *parameter;

    for (auto* parameter : parameters)
        if (parameter->getName(1024).equalsIgnoreCase(nameOrId))
            return *parameter;

    throw ToolError("unknown parameter: " + nameOrId.toStdString());
}

void PluginHost::loadPresetFile(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& componentState)
{
    // CLAP takes the component state extracted from the preset, not the whole file.
    if (description.pluginFormatName == ClapPluginFormat::formatName)
    {
        plugin->setStateInformation(componentState.data(), int(componentState.size()));
        presetLoaded = true;
        return;
    }

    // getExtensions calls the visit method that fits the plug-in's format. For a format other than
    // VST3 this override does not run, isVst3 stays false, and the error can tell a wrong format
    // from a refused preset.
    struct PresetLoader : juce::ExtensionsVisitor
    {
        explicit PresetLoader(const std::vector<std::uint8_t>& bytes) : preset(bytes.data(), bytes.size()) {}
        void visitVST3Client(const VST3Client& client) override
        {
            isVst3 = true;
            loaded = client.setPreset(preset);
        }
        juce::MemoryBlock preset;
        bool isVst3 = false, loaded = false;
    } loader(file);
    plugin->getExtensions(loader);

    if (! loader.isVst3)
        throw ToolError("the " + description.pluginFormatName.toStdString()
                        + " plug-in takes no .vstpreset file (give a factory preset's name, or the VST3 or CLAP plug-in)");
    if (! loader.loaded)
        throw ToolError("the plug-in did not load the preset file");
    presetLoaded = true;
}

void PluginHost::applyStartingValues(const std::vector<ParameterSetting>& settings)
{
    // With no settings and no preset the plug-in is still as the constructor prepared it.
    if (settings.empty() && ! presetLoaded)
        return;

    // Settings apply in order and the last one for a parameter wins: p0 at 0.2 followed by p0 at
    // 0.7 starts at 0.7.
    for (const auto& setting : settings)
        findParameter(setting.nameOrId).setValueNotifyingHost(setting.value);

    // The host hands parameter changes to the plug-in with its next block: an empty block
    // delivers them, and preparing again lets the plug-in start from them.
    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer noEvents;
    plugin->processBlock(empty, noEvents);
    plugin->releaseResources();
    prepare();
}

void PluginHost::printInfo(std::ostream& out) const
{
    const auto line = [&out](const char* label, const juce::String& text) { out << std::left << std::setw(12) << label << text << '\n'; };

    line("Name:", plugin->getName());
    line("Vendor:", description.manufacturerName);
    line("Category:", description.category);
    line("Version:", description.version);
    line("Format:", description.pluginFormatName + " " + description.fileOrIdentifier);

    juce::StringArray inputs, outputs;
    for (int i = 0; i < plugin->getBusCount(true); ++i)
        inputs.add(describeBus(*plugin->getBus(true, i)));
    for (int i = 0; i < plugin->getBusCount(false); ++i)
        outputs.add(describeBus(*plugin->getBus(false, i)));

    line("Inputs:", inputs.isEmpty() ? juce::String("none") : inputs.joinIntoString(", "));
    line("Outputs:", outputs.isEmpty() ? juce::String("none") : outputs.joinIntoString(", "));
    line("MIDI:", juce::String(plugin->acceptsMidi() ? "in" : "no input") + (plugin->producesMidi() ? ", out" : ""));

    const auto& parameters = plugin->getParameters();
    line("Parameters:", juce::String(parameters.size()));

    // At most the first eight parameters are listed, with their normalised value (0 to 1) and the
    // plug-in's own text for it. The left alignment set by line() still holds for these columns.
    for (int i = 0; i < juce::jmin(8, parameters.size()); ++i)
    {
        const auto* p = parameters[i];
        out << "  " << std::setw(3) << i << "  " << std::setw(16) << p->getName(64) << std::fixed << std::setprecision(3) << p->getValue()
            << "  " << p->getCurrentValueAsText() << '\n';
    }

    line("Latency:", juce::String(plugin->getLatencySamples()) + " samples");
    line("Tail:", juce::String(plugin->getTailLengthSeconds()) + " s");
}

} // namespace quillwave::render
