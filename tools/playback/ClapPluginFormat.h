#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillwave::render
{

// CLAP plug-ins (Name.clap) as a JUCE plug-in format, for the tools that load plug-ins through
// JUCE's hosting (JUCE 7.0.5 hosts no CLAP): each module's plug-ins, and instances of them as
// juce::AudioPluginInstance, driven through the project's CLAP host (tools/claphost/). An
// instance plays notes and controllers at their frames, takes parameter changes before its
// next block, saves and loads its state, and has no editor.
class ClapPluginFormat final : public juce::AudioPluginFormat
{
public:
    static constexpr const char* formatName = "CLAP";

    juce::String getName() const override { return formatName; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>& results, const juce::String& fileOrIdentifier) override;
    bool fileMightContainThisPluginType(const juce::String& fileOrIdentifier) override;
    juce::String getNameOfPluginFromIdentifier(const juce::String& fileOrIdentifier) override { return fileOrIdentifier; }
    bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist(const juce::PluginDescription& description) override;
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return false; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return false; }

private:
    void createPluginInstance(const juce::PluginDescription& description, double sampleRate, int blockSize,
                              PluginCreationCallback callback) override;
};

} // namespace quillwave::render
