/*
 * Joins the built-in presets and the .vstpreset files of one folder into a single list, loads an
 * entry of either kind into the processor, and writes the processor's state out as such a file.
 * Factory presets go in parameter by parameter, user presets as one state block. Listing and
 * loading both read a file through blockIn, so they refuse it for the same reasons. File contents
 * are not kept between calls: load goes back to the disk, and list remembers only which damaged
 * paths it has logged.
 */
#include "PresetLibrary.h"

#include "ComponentState.h"
#include "FactoryPresets.h"
#include "ModuleIdentity.h"
#include "SavedState.h"
#include "VstPresetFile.h"

namespace quillwave::standalone
{
namespace
{
    const juce::String extension = ".vstpreset";

    // A string_view need not end in a null, so the length goes along with the pointer.
    juce::String text(std::string_view view) { return juce::String::fromUTF8(view.data(), int(view.size())); }

    // The processor's block in a preset file of the user's folder, or the reason there is none.
    // The block is checked as the processor checks a state, so that a file which would be
    // refused on loading is listed as damaged rather than chosen in vain.
    juce::MemoryBlock blockIn(const juce::File& file, juce::String& problem)
    {
        // The path travels as UTF-8 and u8path decodes it as such, so names with accents also open
        // on Windows, where a narrow path would be read in the system's code page.
        const auto read =
            presets::readVstPresetFile(std::filesystem::u8path(file.getFullPathName().toStdString()), identity::vst3ComponentClassId);
        if (! read.reading.preset)
        {
            problem = read.reading.problem;
            return {};
        }

        const auto& state = read.reading.preset->componentState;
        const auto size = presets::ComponentState::blockSizeIn(state.data(), state.size());
        juce::MemoryBlock block(state.data(), size);
        const auto sizeInBytes = int(block.getSize());
        // The guard comes first: bytes it refuses never reach JUCE's parser and end up as a null
        // document, like bytes that do not parse.
        const auto xml =
            isSafeToParse(block.getData(), sizeInBytes) ? juce::AudioProcessor::getXmlFromBinary(block.getData(), sizeInBytes) : nullptr;
        if (xml == nullptr || ! xml->hasTagName(stateRootTag))
        {
            problem = "damaged: not a state of the plug-in";
            return {};
        }
        return block;
    }
} // namespace

PresetLibrary::PresetLibrary(juce::File userFolder) : folder(std::move(userFolder)) {}

juce::File PresetLibrary::defaultUserFolder()
{
#if JUCE_WINDOWS
    const auto presetsFolder = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile("VST3 Presets");
#else
    const auto presetsFolder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".vst3/presets");
#endif
    return presetsFolder.getChildFile(identity::vst3PresetSubfolder);
}

std::vector<PresetEntry> PresetLibrary::list()
{
    std::vector<PresetEntry> entries;
    // The outer loop sets the order, the inner one keeps the table's order within a category. A
    // preset whose category is not in the list of categories would not be offered.
    for (const auto category : presets::categories)
        for (const auto& preset : presets::factoryPresets)
            if (preset.category == category)
                entries.push_back({ text(preset.name), text(preset.category), {}, {} });

    auto files = folder.findChildFiles(juce::File::findFiles, false, "*" + extension);
    files.sort();
    for (const auto& file : files)
    {
        PresetEntry entry { file.getFileNameWithoutExtension(), {}, file, {} };
        // Only the reason is wanted here; the block itself is dropped and read again on loading.
        blockIn(file, entry.problem);
        // The library remembers the path, so listing again, as after a save, does not repeat the
        // log line.
        if (entry.isDamaged() && reported.addIfNotAlreadyThere(file.getFullPathName()))
            juce::Logger::writeToLog("Quillwave: the preset " + file.getFullPathName() + " cannot be loaded: " + entry.problem);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool PresetLibrary::load(const PresetEntry& preset, juce::AudioProcessor& processor, juce::String& problem) const
{
    if (preset.isFactory())
    {
        const auto factory = presets::findFactoryPreset(preset.name.toStdString());
        if (! factory)
        {
            problem = "no factory preset has that name";
            return false;
        }

        // Values are matched to parameters by ID, with k indexing the parameter table and the
        // preset's values alike, so both must keep the same order. The processor may hold its
        // parameters in any order.
        for (std::size_t k = 0; k < parameterTable.size(); ++k)
            for (auto* parameter : processor.getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
                    withId && withId->paramID == parameterTable[k].id)
                    parameter->setValueNotifyingHost(factory->values[k]);
        return true;
    }

    const auto block = blockIn(preset.file, problem);
    // blockIn writes a reason only when it fails and never clears an old one, so callers must pass
    // `problem` in empty.
    if (problem.isNotEmpty())
        return false;
    processor.setStateInformation(block.getData(), int(block.getSize()));
    return true;
}

// The second trim catches blanks that stood behind the dots: ". Pad" becomes " Pad", then "Pad". A
// name of dots alone, such as "..", comes out empty, which save refuses.
juce::String PresetLibrary::savedName(const juce::String& name)
{
    // No leading dot either: the file would be hidden, and ".." is no name.
    return juce::File::createLegalFileName(name.trim()).trimCharactersAtStart(".").trim();
}

juce::Result PresetLibrary::save(juce::AudioProcessor& processor, const juce::String& name) const
{
    const auto fileName = savedName(name);
    if (fileName.isEmpty())
        return juce::Result::fail("a preset needs a name");
    if (! folder.createDirectory())
        return juce::Result::fail("cannot make the folder " + folder.getFullPathName());

    juce::MemoryBlock block;
    processor.getStateInformation(block);
    const auto* bytes = static_cast<const std::uint8_t*>(block.getData());
    const auto utf8 = fileName.toStdString();

    presets::VstPreset preset;
    preset.classId = identity::vst3ComponentClassId;
    preset.componentState.assign(bytes, bytes + block.getSize());
    preset.metaInfo = presets::metaInfoXml({ utf8, "", identity::productName, identity::vst3Category });
    const auto file = presets::writeVstPreset(preset);

    const auto target = folder.getChildFile(fileName + extension);
    juce::TemporaryFile temporary(target);
    // The bytes go to a temporary file first, which then takes the target's place, so a write that
    // fails halfway leaves an earlier preset of that name as it was.
    if (! temporary.getFile().replaceWithData(file.data(), file.size()) || ! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail("cannot write " + target.getFullPathName());
    return juce::Result::ok();
}

} // namespace quillwave::standalone
