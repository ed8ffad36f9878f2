#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillwave::presets
{

// Steinberg's VST3 preset file (.vstpreset), which hosts read and write themselves: a header
// ("VST3", format version 1, the component's class ID as 32 ASCII hex digits, the offset of the
// chunk list), the chunks' data, then the list ("List", a count, and per chunk its ID, offset
// and size; numbers little-endian). The chunks here: the component state ("Comp"), the
// controller state ("Cont", when there is one) and the meta information ("Info", XML).
struct VstPreset
{
    std::string classId;
    std::vector<std::uint8_t> componentState;
    std::vector<std::uint8_t> controllerState; // written only when not empty
    std::string metaInfo;                      // written only when not empty
};

// What the Info chunk tells a host's preset browser.
struct PresetInfo
{
    std::string_view name;
    std::string_view category;       // shown as the preset's instrument kind ("Pad", "Bass")
    std::string_view pluginName;     // "Quillwave"
    std::string_view pluginCategory; // the VST3 category, "Instrument|Synth"
};

// The Info chunk's XML, every value escaped.
std::string metaInfoXml(const PresetInfo& info);

// The file's bytes, the chunks in the order above.
std::vector<std::uint8_t> writeVstPreset(const VstPreset& preset);

// A file larger than any preset of this plug-in is refused unread.
inline constexpr std::size_t maxPresetFileSize = std::size_t(1) << 20;

struct PresetReading
{
    std::optional<VstPreset> preset; // empty when the file is refused
    std::string problem;             // why, in a few words
};

// Reads a preset file of the component with this class ID. A file that is not a preset file,
// belongs to another plug-in, has no component state, or whose chunks lie outside it, is
// refused with the reason. (The meta information is kept as it stands, unparsed.)
PresetReading readVstPreset(const std::uint8_t* bytes, std::size_t size, std::string_view expectedClassId);

// A preset file on disk, read as readVstPreset reads bytes, with the bytes it holds. A file that
// is missing, cannot be read or is larger than any preset (unread) is refused with the reason.
struct PresetFile
{
    PresetReading reading;
    std::vector<std::uint8_t> bytes;
};
PresetFile readVstPresetFile(const std::filesystem::path& path, std::string_view expectedClassId);

} // namespace quillwave::presets
