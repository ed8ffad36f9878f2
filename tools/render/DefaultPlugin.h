#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace quillwave::render
{

// Where quillwave-render looks for Quillwave.vst3 when no --plugin is given, in this order: the
// bundle installed beside it (../lib/vst3 for a system package, the same folder for the unpacked
// tarball, ~/.vst3 when it was installed into ~/.local/bin), and only then the bundle of the build
// tree it was built in. The build tree is named relative to the tool, so that the binary holds
// no path of the machine that built it.
class DefaultPlugin
{
public:
    static constexpr const char* bundleName = "Quillwave.vst3";

    DefaultPlugin(const juce::File& toolFolder, const juce::File& home, const juce::String& buildTreeBundleFromTool);

    // The places in the order they are tried.
    const std::vector<juce::File>& places() const noexcept { return candidates; }

    // The first place that holds a bundle; nothing when none does.
    std::optional<juce::File> find() const;

    // For messages: the places, one after the other.
    juce::String describePlaces() const;

private:
    std::vector<juce::File> candidates;
};

} // namespace quillwave::render
