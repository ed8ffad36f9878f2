/*
 * Turns a VstPreset into the bytes of a preset file and back. Writing goes front to back into one
 * growing buffer, and the list's offset in the header is filled in once the chunks are down.
 * Reading starts from that offset, checks the list and then each entry against the size of the
 * input before touching what they point to, and copies the chunks out. The first failed check ends
 * the reading with a short reason.
 */
#include "VstPresetFile.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quillwave::presets
{
namespace
{
    using ChunkId = std::array<char, 4>;

    constexpr ChunkId headerId { 'V', 'S', 'T', '3' };
    constexpr ChunkId listId { 'L', 'i', 's', 't' };
    constexpr ChunkId componentId { 'C', 'o', 'm', 'p' };
    constexpr ChunkId controllerId { 'C', 'o', 'n', 't' };
    constexpr ChunkId infoId { 'I', 'n', 'f', 'o' };

    constexpr std::int32_t formatVersion = 1;
    constexpr std::size_t classIdSize = 32;
    // ID, version, class ID and list offset make 4 + 4 + 32 + 8 = 48 bytes, so the offset field
    // starts at byte 40.
    constexpr std::size_t headerSize = 4 + 4 + classIdSize + 8;
    constexpr std::size_t listOffsetAt = headerSize - 8;
    constexpr std::size_t listEntrySize = 4 + 8 + 8;

    class Writer
    {
    public:
        void id(const ChunkId& chunk) { bytes.insert(bytes.end(), chunk.begin(), chunk.end()); }

        // Low byte first, whatever the machine's own byte order: number(258, 4) appends 2, 1, 0,
        // 0.
        void number(std::uint64_t value, std::size_t width)
        {
            for (std::size_t i = 0; i < width; ++i)
                bytes.push_back(std::uint8_t(value >> (8 * i)));
        }

        template <typename Bytes>
        void data(const Bytes& more)
        {
            bytes.insert(bytes.end(), more.begin(), more.end());
        }

        // Overwrites eight bytes that must already be in the buffer; it does not grow it.
        void numberAt(std::size_t at, std::uint64_t value)
        {
            for (std::size_t i = 0; i < 8; ++i)
                bytes[at + i] = std::uint8_t(value >> (8 * i));
        }

        std::vector<std::uint8_t> bytes;
    };

    // The caller must have checked that width bytes can be read; width is at most 8.
    std::uint64_t numberAt(const std::uint8_t* bytes, std::size_t width)
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= std::uint64_t(bytes[i]) << (8 * i);
        return value;
    }

    bool idAt(const std::uint8_t* bytes, const ChunkId& chunk) { return std::memcmp(bytes, chunk.data(), chunk.size()) == 0; }

    void appendEscaped(std::string& xml, std::string_view text)
    {
        for (const char c : text)
        {
            switch (c)
            {
                case '&':
                    xml += "&amp;";
                    break;
                case '<':
                    xml += "&lt;";
                    break;
                case '>':
                    xml += "&gt;";
                    break;
                case '"':
                    xml += "&quot;";
                    break;
                case '\'':
                    xml += "&apos;";
                    break;
                default:
                    xml += c;
            }
        }
    }

    PresetReading refused(std::string problem) { return { std::nullopt, std::move(problem) }; }
} // namespace

std::string metaInfoXml(const PresetInfo& info)
{
    struct Attribute
    {
        std::string_view id;
        std::string_view value;
    };
    const Attribute attributes[] {
        { "MediaType", "VstPreset" }, { "PlugInName", info.pluginName },      { "PlugInCategory", info.pluginCategory },
        { "Name", info.name },        { "MusicalInstrument", info.category },
    };

    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n";
    for (const auto& [id, value] : attributes)
    {
        xml += "\t<Attr id=\"";
        xml += id;
        xml += "\" value=\"";
        appendEscaped(xml, value);
        xml += "\" type=\"string\" flags=\"writeProtected\"/>\n";
    }
    xml += "</MetaInfo>\n";
    return xml;
}

std::vector<std::uint8_t> writeVstPreset(const VstPreset& preset)
{
    Writer out;
    out.id(headerId);
    out.number(std::uint32_t(formatVersion), 4);
    std::string classId = preset.classId;
    // Pads a short ID with '0' and cuts a long one, so the header keeps its 48 bytes and the
    // offset field its place.
    classId.resize(classIdSize, '0');
    out.data(classId);
    out.number(0, 8); // the list's offset, once known

    struct Entry
    {
        ChunkId id;
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Entry> entries;
    const auto chunk = [&](const ChunkId& id, const auto& data)
    {
        if (data.empty() && id != componentId)
            return;
        // The offset is the buffer's length before the data goes in, so this must come before the
        // append. With a 100-byte component state, that chunk starts at 48 and the next one at
        // 148.
        entries.push_back({ id, out.bytes.size(), data.size() });
        out.data(data);
    };
    chunk(componentId, preset.componentState);
    chunk(controllerId, preset.controllerState);
    chunk(infoId, preset.metaInfo);

    out.numberAt(listOffsetAt, out.bytes.size());
    out.id(listId);
    out.number(std::uint32_t(entries.size()), 4);
    for (const auto& entry : entries)
    {
        out.id(entry.id);
        out.number(entry.offset, 8);
        out.number(entry.size, 8);
    }
    // bytes is a member of out, so a plain return would copy it.
    return std::move(out.bytes);
}

PresetReading readVstPreset(const std::uint8_t* bytes, std::size_t size, std::string_view expectedClassId)
{
    if (size > maxPresetFileSize)
        return refused("too large for a preset file");
    // The size is tested first: that keeps idAt within the input and lets size - 8 below be
    // computed without wrapping.
    if (size < headerSize || ! idAt(bytes, headerId))
        return refused("not a VST3 preset file");

    VstPreset preset;
    preset.classId.assign(reinterpret_cast<const char*>(bytes + 8), classIdSize);
    if (preset.classId != expectedClassId)
        return refused("a preset of another plug-in");

    // The list lies after the header and within the file; each chunk within the file too.
    const auto listOffset = numberAt(bytes + listOffsetAt, 8);
    if (listOffset < headerSize || listOffset > size - 8 || ! idAt(bytes + listOffset, listId))
        return refused("damaged: no chunk list");

    const auto count = numberAt(bytes + listOffset + 4, 4);
    const auto entriesAt = listOffset + 8;
    // Dividing the room left avoids a product that could overflow. In a 100-byte file with the
    // list at 52, the entries start at 60 and the 40 bytes left hold at most two.
    if (count > (size - entriesAt) / listEntrySize)
        return refused("damaged: the chunk list runs beyond the end of the file");

    bool haveComponentState = false;
    for (std::uint64_t k = 0; k < count; ++k)
    {
        const auto* entry = bytes + entriesAt + k * listEntrySize;
        const auto offset = numberAt(entry + 4, 8);
        const auto chunkSize = numberAt(entry + 12, 8);
        // offset is compared with size first so that size - offset cannot wrap; a sum of offset
        // and chunkSize could overflow on huge values.
        if (offset < headerSize || offset > size || chunkSize > size - offset)
            return refused("damaged: a chunk lies beyond the end of the file");

        const auto* data = bytes + offset;
        if (idAt(entry, componentId))
        {
            // Only the component state may not repeat. A later controller or info chunk replaces
            // the earlier one, and unknown IDs are skipped.
            if (haveComponentState)
                return refused("damaged: two component states");
            preset.componentState.assign(data, data + chunkSize);
            haveComponentState = true;
        }
        else if (idAt(entry, controllerId))
            preset.controllerState.assign(data, data + chunkSize);
        else if (idAt(entry, infoId))
            preset.metaInfo.assign(reinterpret_cast<const char*>(data), chunkSize);
    }

    if (! haveComponentState || preset.componentState.empty())
        return refused("holds no component state");

    return { std::move(preset), {} };
}

PresetFile readVstPresetFile(const std::filesystem::path& path, std::string_view expectedClassId)
{
    std::error_code error;
    // With an error code passed, a failed lookup gives false rather than an exception, so an
    // unreachable path or a directory gets this answer too.
    if (! std::filesystem::is_regular_file(path, error))
        return { refused("no such file"), {} };
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return { refused("cannot be read"), {} };
    if (size > maxPresetFileSize)
        return { refused("too large for a preset file"), {} };

    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    // A stream that did not open has its fail bit set but not its end bit, so its empty buffer is
    // not taken for the file's content.
    if (! in.good() && ! in.eof())
        return { refused("cannot be read"), {} };
    auto reading = readVstPreset(bytes.data(), bytes.size(), expectedClassId);
    // The reading holds copies of the chunks, so the buffer can be moved out after it.
    return { std::move(reading), std::move(bytes) };
}

} // namespace quillwave::presets
