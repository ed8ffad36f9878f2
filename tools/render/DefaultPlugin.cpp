/*
 * Builds the ordered list of candidate bundle folders once, in the constructor; later calls either
 * pick the first that exists on disk or join them all for a message.
 */
#include "DefaultPlugin.h"

namespace quillwave::render
{

DefaultPlugin::DefaultPlugin(const juce::File& toolFolder, const juce::File& home, const juce::String& buildTreeBundleFromTool)
{
    candidates.push_back(toolFolder.getChildFile("../lib/vst3").getChildFile(bundleName));
    candidates.push_back(toolFolder.getChildFile(bundleName));
    // Only a tool that runs from the user's own ~/.local/bin also tries ~/.vst3.
    if (toolFolder == home.getChildFile(".local/bin"))
        candidates.push_back(home.getChildFile(".vst3").getChildFile(bundleName));
    if (buildTreeBundleFromTool.isNotEmpty())
        candidates.push_back(toolFolder.getChildFile(buildTreeBundleFromTool));
}

std::optional<juce::File> DefaultPlugin::find() const
{
    // A bundle is a folder, so a plain file of that name is passed over.
    for (const auto& place : candidates)
        if (place.isDirectory())
            return place;
    return std::nullopt;
}

juce::String DefaultPlugin::describePlaces() const
{
    juce::StringArray names;
    for (const auto& place : candidates)
        names.add(place.getFullPathName());
    return names.joinIntoString(", ");
}

} // namespace quillwave::render
