/*
 * Turns a path into one plug-in that can be instantiated. The constructor chooses a finder by file
 * extension, and that finder sets `format` and copies one description into `found`, or throws
 * ToolError. createInstance then works from these two, so it can be called repeatedly without
 * another search. LV2 takes a longer way, because its host looks plug-ins up by URI in search
 * folders: the bundle is linked into a temporary folder that lasts until the destructor.
 */
#include "PluginBundle.h"

#include "ClapPluginFormat.h"
#include "ToolError.h"

#include <cstdlib>
#include <set>

namespace quillwave::render
{
namespace
{
    std::string nameOf(const juce::File& path) { return path.getFullPathName().toStdString(); }

    // LV2 hosts load every bundle in the user's ~/.lv2 first, and of two bundles with the same
    // plug-in URI they keep the one found first: an installed copy would stand in for the bundle
    // asked for. JUCE's LV2 hosting reads its search path from HOME when it starts, so it starts
    // with HOME pointing at an empty folder.
    std::unique_ptr<juce::AudioPluginFormat> lv2FormatWithoutUserBundles(const juce::File& emptyHome)
    {
        const auto home = juce::SystemStats::getEnvironmentVariable("HOME", {});
        setenv("HOME", emptyHome.getFullPathName().toRawUTF8(), 1);
        auto format = std::make_unique<juce::LV2PluginFormat>();
        setenv("HOME", home.toRawUTF8(), 1);
        return format;
    }

    // The set is sorted by URI, so the search order of the folders is lost.
    std::set<juce::String> knownPlugins(juce::AudioPluginFormat& format, const juce::FileSearchPath& folders)
    {
        const auto uris = format.searchPathsForPlugins(folders, false, false);
        return { uris.begin(), uris.end() };
    }
} // namespace

PluginBundle::PluginBundle(const juce::File& path)
{
    if (! path.exists())
        throw ToolError("no such plug-in: " + nameOf(path));

    if (path.hasFileExtension("lv2"))
        findLv2(path);
    else if (path.hasFileExtension("clap"))
        findClap(path);
    else
        findVst3(path);
}

PluginBundle::~PluginBundle()
{
    // The format goes first, while the folder its LV2 host searched still exists; left to member
    // destruction, it would go after the deletion. The deletion does not follow symbolic links, so
    // the user's own bundle behind the link stays.
    format = nullptr;
    if (lv2SearchFolder != juce::File())
        lv2SearchFolder.deleteRecursively();
}

void PluginBundle::findVst3(const juce::File& path)
{
    format = std::make_unique<juce::VST3PluginFormat>();
    juce::OwnedArray<juce::PluginDescription> descriptions;

    if (format->fileMightContainThisPluginType(path.getFullPathName()))
        format->findAllTypesForFile(descriptions, path.getFullPathName());

    // Empty both when the format refuses the path and when it finds nothing in it.
    if (descriptions.isEmpty())
        throw ToolError("not a loadable VST3 plug-in: " + nameOf(path));

    found = *descriptions.getFirst();
}

void PluginBundle::findClap(const juce::File& path)
{
    format = std::make_unique<ClapPluginFormat>();
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format->findAllTypesForFile(descriptions, path.getFullPathName());
    if (descriptions.isEmpty())
        throw ToolError("not a loadable CLAP plug-in: " + nameOf(path));
    found = *descriptions.getFirst();
}

void PluginBundle::findLv2(const juce::File& path)
{
    const auto notLoadable = "not a loadable LV2 plug-in: " + nameOf(path);
    if (! path.getChildFile("manifest.ttl").existsAsFile())
        throw ToolError(notLoadable);

    // This only picks an unused name. The folder itself appears when createDirectory makes "home"
    // along with its missing parents.
    lv2SearchFolder = juce::File::createTempFile("quillwave-lv2");
    if (! lv2SearchFolder.getChildFile("home").createDirectory() || ! lv2SearchFolder.getChildFile("bundles").createDirectory()
        || ! path.createSymbolicLink(lv2SearchFolder.getChildFile("bundles").getChildFile(path.getFileName()), false))
        throw ToolError("cannot make a temporary folder for loading " + nameOf(path));

    // The plug-ins installed system-wide, then those that this bundle adds to them.
    format = lv2FormatWithoutUserBundles(lv2SearchFolder.getChildFile("home"));
    const auto before = knownPlugins(*format, {});
    const auto after = knownPlugins(*format, juce::FileSearchPath(lv2SearchFolder.getChildFile("bundles").getFullPathName()));

    // With {A, B} known before and {A, B, C} after, only C is tried. If the bundle's URI was
    // already known, nothing new remains and the error below is thrown. Of several new plug-ins,
    // the first in URI order that yields a description is taken.
    for (const auto& uri : after)
        if (before.count(uri) == 0)
        {
            juce::OwnedArray<juce::PluginDescription> descriptions;
            format->findAllTypesForFile(descriptions, uri);
            if (! descriptions.isEmpty())
            {
                found = *descriptions.getFirst();
                return;
            }
        }

    throw ToolError(notLoadable + " (or a plug-in installed system-wide has its URI)");
}

std::unique_ptr<juce::AudioPluginInstance> PluginBundle::createInstance(double sampleRate, int blockSize) const
{
    juce::String error;
    auto instance = format->createInstanceFromDescription(found, sampleRate, blockSize, error);

    if (instance == nullptr)
        throw ToolError("cannot load the plug-in " + found.fileOrIdentifier.toStdString() + ": " + error.toStdString());

    return instance;
}

} // namespace quillwave::render
