/*
 * Turns the user's preset argument into either a list of knob values or the bytes of a checked
 * preset file, never both, so the caller can tell the two apart by which members are empty. It
 * also lays out the factory preset names for the help text.
 */
#include "PresetChoice.h"

#include "FactoryPresets.h"
#include "ModuleIdentity.h"
#include "ToolError.h"
#include "VstPresetFile.h"

namespace quillwave::render
{

PresetChoice choosePreset(const juce::String& nameOrFile)
{
    PresetChoice choice;

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(nameOrFile);
    // The extension alone selects the file branch, so a mistyped path is reported as a missing
    // file, not as an unknown factory preset. An existing file wins over a factory preset of the
    // same name.
    if (nameOrFile.endsWithIgnoreCase(".vstpreset") || file.existsAsFile())
    {
        const auto name = file.getFullPathName().toStdString();
        if (! file.existsAsFile())
            throw ToolError("no such preset file: " + name);

        auto read = presets::readVstPresetFile(std::filesystem::u8path(name), identity::vst3ComponentClassId);
        if (! read.reading.preset)
            throw ToolError("not a Quillwave preset: " + name + ": " + read.reading.problem);

        choice.presetFile = std::move(read.bytes);
        choice.componentState = std::move(read.reading.preset->componentState);
        return choice;
    }

    const auto preset = presets::findFactoryPreset(nameOrFile.toStdString());
    if (! preset)
        throw ToolError("no factory preset is called \"" + nameOrFile.toStdString() + "\" (see --help for their names)");

    // values[k] belongs to parameterTable[k], so both must keep the same order.
    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        choice.knobs.push_back({ parameterTable[k].id, preset->values[k] });
    return choice;
}

juce::String factoryPresetNames()
{
    constexpr int lineLength = 78;
    juce::String lines, line = " ";
    for (const auto& preset : presets::factoryPresets)
    {
        const auto name = " " + juce::String::fromUTF8(preset.name.data(), int(preset.name.size())) + ",";
        if (line.length() + name.length() > lineLength)
        {
            lines << line << "\n";
            line = " ";
        }
        line << name;
    }
    // Each name was added with a comma; this removes the final one.
    return lines + line.dropLastCharacters(1) + "\n";
}

} // namespace quillwave::render
