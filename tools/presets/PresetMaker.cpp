/*
 * Has the VST3 module produce the state of each factory preset, then writes these states out in
 * two forms. The constructor does all the work with the plug-in and fills `saved`, whose index
 * matches `factoryPresets`; the two writers only read it and need no plug-in any more. A failure
 * while saving throws from the constructor, so no preset file has been touched by then.
 */
#include "PresetMaker.h"

#include "ComponentState.h"
#include "Lv2PresetTurtle.h"
#include "ModuleIdentity.h"
#include "ToolError.h"

namespace quillwave::presets
{
namespace
{
    using render::ToolError;

    // The key JUCE's LV2 client stores the plug-in's state under: the plug-in's URI and this.
    const juce::String lv2StateKeySuffix = ":StateString";

    // What starts the presets' lines in the bundle's manifest: a second run replaces them.
    const juce::String manifestMarker = "\n# The factory presets, described in presets.ttl.\n";

    // JUCE calls visitVST3Client only for a VST3 instance. For another format the block stays
    // empty, and so does the returned vector.
    std::vector<std::uint8_t> presetFileOf(const juce::AudioPluginInstance& plugin)
    {
        struct PresetOfTheModule : juce::ExtensionsVisitor
        {
            void visitVST3Client(const VST3Client& client) override { file = client.getPreset(); }
            juce::MemoryBlock file;
        } visitor;
        plugin.getExtensions(visitor);

        const auto* bytes = static_cast<const std::uint8_t*>(visitor.file.getData());
        return { bytes, bytes + visitor.file.getSize() };
    }

    juce::AudioProcessorParameter& parameterNamed(juce::AudioPluginInstance& plugin, const char* name)
    {
        // The comparison is exact, and 1024 is the longest name asked for, ample to keep names
        // from being cut short before it.
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName(1024) == name)
                return *parameter;
        throw ToolError(std::string("the module has no parameter ") + name);
    }

    void writeFile(const juce::File& file, const void* data, std::size_t size)
    {
        // JUCE writes a temporary file beside the target and then swaps it in, so a write that
        // fails partway does not leave a half-written target.
        if (! file.replaceWithData(data, size))
            throw ToolError("cannot write " + file.getFullPathName().toStdString());
    }

    // A string_view need not end in a null character, so its length is passed along.
    juce::String text(std::string_view view) { return juce::String::fromUTF8(view.data(), int(view.size())); }
} // namespace

PresetMaker::PresetMaker(const juce::File& vst3Bundle)
{
    // Local to the constructor, yet it outlives every instance made from it, since each one is
    // destroyed at the end of its loop pass.
    const render::PluginBundle bundle(vst3Bundle);
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // A fresh instance for each preset, given only the values that differ from its defaults: each
    // preset is what the module saves when a player sets those knobs on a plug-in just loaded,
    // and Init is the state of one left as it loaded.
    for (const auto& preset : factoryPresets)
    {
        const auto plugin = bundle.createInstance(sampleRate, blockSize);
        plugin->enableAllBuses();
        plugin->prepareToPlay(sampleRate, blockSize);
        saved.push_back(saveWithTheModule(*plugin, preset));
        plugin->releaseResources();
    }
}

// The order matters: set the values, process a block, then ask for the preset. Without the block
// the saved state could miss the changes. Values and table entries are paired by index `k`, while
// the plug-in's parameter is looked up by name, so the module may list its parameters in a
// different order.
VstPreset PresetMaker::saveWithTheModule(juce::AudioPluginInstance& plugin, const FactoryPreset& preset) const
{
    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        if (preset.values[k] != parameterTable[k].defaultValue)
            parameterNamed(plugin, parameterTable[k].name).setValueNotifyingHost(preset.values[k]);

    // The host hands parameter changes to the module with its next block; an empty one will do.
    juce::AudioBuffer<float> empty(juce::jmax(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 0);
    juce::MidiBuffer noEvents;
    plugin.processBlock(empty, noEvents);

    const auto file = presetFileOf(plugin);
    auto reading = readVstPreset(file.data(), file.size(), identity::vst3ComponentClassId);
    if (! reading.preset)
        throw ToolError("the module saved no preset for \"" + std::string(preset.name) + "\": " + reading.problem);

    auto made = std::move(*reading.preset);
    // Replaces whatever meta information the module saved with the table's name and category.
    made.metaInfo = metaInfoXml({ preset.name, preset.category, identity::productName, identity::vst3Category });
    return made;
}

void PresetMaker::writeVst3Presets(const juce::File& folder) const
{
    if (! folder.createDirectory())
        throw ToolError("cannot make " + folder.getFullPathName().toStdString());
    // Clearing the folder first keeps a renamed or dropped preset from leaving its old file
    // behind. Subfolders are not searched.
    for (const auto& old : folder.findChildFiles(juce::File::findFiles, false, "*.vstpreset"))
        old.deleteFile();

    for (std::size_t i = 0; i < saved.size(); ++i)
    {
        const auto bytes = writeVstPreset(saved[i]);
        writeFile(folder.getChildFile(text(factoryPresets[i].name) + ".vstpreset"), bytes.data(), bytes.size());
    }
}

void PresetMaker::writeLv2Presets(const juce::File& bundle) const
{
    std::vector<Lv2Preset> presets;
    for (std::size_t i = 0; i < saved.size(); ++i)
    {
        const auto& state = saved[i].componentState;
        // Only the leading part of the component state, as measured by blockSizeIn, goes into the
        // LV2 preset. toBase64Encoding gives JUCE's own text form, with the size in front, not
        // standard Base64, so other encoders cannot replace it.
        const auto block = juce::MemoryBlock(state.data(), ComponentState::blockSizeIn(state.data(), state.size()));
        presets.push_back({ factoryPresets[i].name, factoryPresets[i].description, block.toBase64Encoding().toStdString() });

        // Compares URIs, not names, as different names might give the same URI. Each preset is
        // checked against those before it: the third (i = 2) against 0 and 1. This runs before
        // anything is written to the bundle.
        for (std::size_t j = 0; j < i; ++j)
            if (lv2PresetUri(identity::lv2Uri, presets[j].name) == lv2PresetUri(identity::lv2Uri, presets[i].name))
                throw ToolError("two presets have the LV2 URI " + lv2PresetUri(identity::lv2Uri, presets[i].name));
    }

    const auto stateKey = juce::String(identity::lv2Uri) + lv2StateKeySuffix;
    const auto turtle = lv2PresetsTurtle(identity::lv2Uri, stateKey.toStdString(), presets);
    writeFile(bundle.getChildFile("presets.ttl"), turtle.data(), turtle.size());

    // The manifest comes after presets.ttl, so it does not declare a file that failed to be
    // written. An empty text stands for a missing manifest as well as an empty one.
    const auto manifestFile = bundle.getChildFile("manifest.ttl");
    auto manifest = manifestFile.loadFileAsString();
    if (manifest.isEmpty())
        throw ToolError("no manifest.ttl in " + bundle.getFullPathName().toStdString());
    // Everything from the marker to the end is dropped, so lines that must survive a second run
    // belong above it.
    if (manifest.contains(manifestMarker))
        manifest = manifest.upToFirstOccurrenceOf(manifestMarker, false, false);
    // Trimming makes reruns give the same text: "A\n" becomes "A", a line end and the marker,
    // which itself starts with a line end. The next run cuts before the marker, gets "A\n" again
    // and rebuilds the same result.
    manifest = manifest.trimEnd() + "\n" + manifestMarker + text(lv2ManifestEntries(identity::lv2Uri, presets));
    const auto utf8 = manifest.toStdString();
    writeFile(manifestFile, utf8.data(), utf8.size());
}

} // namespace quillwave::presets
