// Steinberg's preset file as this plug-in writes and reads it: what it writes reads back, and
// what users' preset folders may hold that is damaged or another plug-in's is refused with a
// reason, never read beyond its end.
#include "VstPresetFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillwave::presets
{
namespace
{
    using namespace std::string_literals;

    constexpr const char* ourClassId = "0123456789ABCDEF0123456789ABCDEF";

    // Where the fields lie in a file (little-endian numbers).
    constexpr std::size_t headerSize = 48;
    constexpr std::size_t listOffsetField = 40;
    constexpr std::size_t countField = 4; // from the list's start
    constexpr std::size_t firstEntry = 8;
    constexpr std::size_t entrySize = 20;
    constexpr std::size_t entryOffsetField = 4; // from an entry's start
    constexpr std::size_t entrySizeField = 12;

    using Bytes = std::vector<std::uint8_t>;

    Bytes bytesOf(const std::string& text) { return { text.begin(), text.end() }; }

    std::uint64_t numberIn(const Bytes& file, std::size_t at, std::size_t width)
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= std::uint64_t(file.at(at + i)) << (8 * i);
        return value;
    }

    void putNumber(Bytes& file, std::size_t at, std::uint64_t value, std::size_t width)
    {
        for (std::size_t i = 0; i < width; ++i)
            file.at(at + i) = std::uint8_t(value >> (8 * i));
    }

    std::size_t listAt(const Bytes& file) { return std::size_t(numberIn(file, listOffsetField, 8)); }
    std::size_t entryAt(const Bytes& file, std::size_t k) { return listAt(file) + firstEntry + k * entrySize; }

    // A preset as this plug-in writes one: the component state, then the Info chunk (entries 0
    // and 1 of the list).
    Bytes goodFile() { return writeVstPreset({ ourClassId, bytesOf("component state"), {}, "<MetaInfo/>" }); }

    // Reads from a block of exactly the file's size, so that the sanitizers see any read past it.
    PresetReading read(const Bytes& file)
    {
        const auto exact = std::make_unique<std::uint8_t[]>(file.size());
        std::copy(file.begin(), file.end(), exact.get());
        return readVstPreset(exact.get(), file.size(), ourClassId);
    }
} // namespace

TEST(VstPresetFile, WhatIsWrittenReadsBack)
{
    const VstPreset presets[] = {
        { ourClassId, bytesOf("component\0state with a zero byte"s), bytesOf("controller"), "<MetaInfo>\u00e9</MetaInfo>" },
        { ourClassId, Bytes(70000, 0xA5), {}, {} }, // no controller state nor Info chunk
        { ourClassId, { 0 }, {}, "<MetaInfo/>" },
    };
    for (const auto& preset : presets)
    {
        const auto reading = read(writeVstPreset(preset));
        ASSERT_TRUE(reading.preset) << reading.problem;
        EXPECT_EQ(reading.problem, "");
        EXPECT_EQ(reading.preset->classId, preset.classId);
        EXPECT_EQ(reading.preset->componentState, preset.componentState);
        EXPECT_EQ(reading.preset->controllerState, preset.controllerState);
        EXPECT_EQ(reading.preset->metaInfo, preset.metaInfo);
    }
}

// Other hosts order the chunks as they like and may add chunks of their own.
TEST(VstPresetFile, ReadsChunksInAnyOrderAndSkipsUnknownOnes)
{
    auto file = writeVstPreset({ ourClassId, bytesOf("component"), bytesOf("controller"), "<MetaInfo/>" });
    // Swap the Comp and Info entries, and call the controller's chunk something else.
    const auto first = entryAt(file, 0), last = entryAt(file, 2);
    std::swap_ranges(file.begin() + std::ptrdiff_t(first), file.begin() + std::ptrdiff_t(first + entrySize),
                     file.begin() + std::ptrdiff_t(last));
    std::copy_n("Xtra", 4, file.begin() + std::ptrdiff_t(entryAt(file, 1)));

    const auto reading = read(file);
    ASSERT_TRUE(reading.preset) << reading.problem;
    EXPECT_EQ(reading.preset->componentState, bytesOf("component"));
    EXPECT_EQ(reading.preset->metaInfo, "<MetaInfo/>");
    EXPECT_TRUE(reading.preset->controllerState.empty());
}

TEST(VstPresetFile, RefusesDamagedAndForeignFilesWithAReason)
{
    constexpr auto huge = ~std::uint64_t(0);
    const auto good = goodFile();
    const auto size = good.size();

    const struct
    {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        { "empty", [](Bytes& f) { f.clear(); } },
        { "cut inside the header", [](Bytes& f) { f.resize(headerSize - 1); } },
        { "cut before the list's count", [](Bytes& f) { f.resize(listAt(f) + 6); } },
        { "cut inside the list", [](Bytes& f) { f.resize(f.size() - 1); } },
        { "wrong magic", [](Bytes& f) { f[3] = '2'; } },
        { "another plug-in's class ID", [](Bytes& f) { f[8 + 31] = 'E'; } },
        { "list offset beyond the file", [size](Bytes& f) { putNumber(f, listOffsetField, size + 100, 8); } },
        { "list offset just too late for its count", [size](Bytes& f) { putNumber(f, listOffsetField, size - 7, 8); } },
        { "list offset near 2^64", [](Bytes& f) { putNumber(f, listOffsetField, huge - 3, 8); } },
        { "list offset inside the header", [](Bytes& f) { putNumber(f, listOffsetField, 0, 8); } },
        { "list offset at no list", [](Bytes& f) { putNumber(f, listOffsetField, headerSize, 8); } },
        { "one entry more than the list holds", [](Bytes& f) { putNumber(f, listAt(f) + countField, 3, 4); } },
        { "entry count that overflows", [](Bytes& f) { putNumber(f, listAt(f) + countField, 0xFFFFFFFF, 4); } },
        { "chunk offset beyond the file", [size](Bytes& f) { putNumber(f, entryAt(f, 0) + entryOffsetField, size + 1, 8); } },
        { "chunk offset near 2^64", [](Bytes& f) { putNumber(f, entryAt(f, 0) + entryOffsetField, huge - 7, 8); } },
        { "chunk offset inside the header", [](Bytes& f) { putNumber(f, entryAt(f, 0) + entryOffsetField, 8, 8); } },
        { "chunk size one beyond the file", [](Bytes& f)
          { putNumber(f, entryAt(f, 1) + entrySizeField, f.size() - numberIn(f, entryAt(f, 1) + entryOffsetField, 8) + 1, 8); } },
        // offset + size wraps around to a small number
        { "chunk size near 2^64", [](Bytes& f) { putNumber(f, entryAt(f, 0) + entrySizeField, huge - headerSize + 1, 8); } },
        { "Info chunk bigger than a preset file",
          [](Bytes& f) { putNumber(f, entryAt(f, 1) + entrySizeField, maxPresetFileSize + 1, 8); } },
        { "no Comp chunk", [](Bytes& f) { std::copy_n("Cont", 4, f.begin() + std::ptrdiff_t(entryAt(f, 0))); } },
        { "no entries", [](Bytes& f) { putNumber(f, listAt(f) + countField, 0, 4); } },
        { "two Comp chunks", [](Bytes& f) { std::copy_n("Comp", 4, f.begin() + std::ptrdiff_t(entryAt(f, 1))); } },
        { "empty Comp chunk", [](Bytes& f) { putNumber(f, entryAt(f, 0) + entrySizeField, 0, 8); } },
    };

    ASSERT_TRUE(read(good).preset) << "the undamaged file";
    for (const auto& [name, damage] : cases)
    {
        auto file = good;
        damage(file);
        const auto reading = read(file);
        EXPECT_FALSE(reading.preset) << name;
        EXPECT_NE(reading.problem, "") << name;
        EXPECT_EQ(reading.problem.find('\n'), std::string::npos) << name;
    }
}

TEST(VstPresetFile, RefusesAFileLargerThanAnyPresetUnread)
{
    // A well-formed file whose Info chunk alone is larger than a preset may be.
    const auto file = writeVstPreset({ ourClassId, bytesOf("state"), {}, std::string(maxPresetFileSize, 'x') });
    const auto reading = read(file);
    EXPECT_FALSE(reading.preset);
    EXPECT_NE(reading.problem, "");
}

TEST(VstPresetFile, MetaInfoEscapesEveryValue)
{
    const auto xml = metaInfoXml({ "Tom & Jerry's <\"Pad\">", "A<B", "Q&A", "Instrument|Synth" });

    EXPECT_NE(xml.find("id=\"Name\" value=\"Tom &amp; Jerry&apos;s &lt;&quot;Pad&quot;&gt;\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("id=\"MusicalInstrument\" value=\"A&lt;B\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("id=\"PlugInName\" value=\"Q&amp;A\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("id=\"PlugInCategory\" value=\"Instrument|Synth\""), std::string::npos) << xml;
}

} // namespace quillwave::presets
