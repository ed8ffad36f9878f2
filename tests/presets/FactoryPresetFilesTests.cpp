// The factory presets' .vstpreset files as the build made them, read with a reader of this test's
// own (not the plug-in's), and their states loaded into the built module through the tests' VST3
// host: each file is the preset of its table row, and the maker writes the same bytes every run.
#include "ComponentState.h"
#include "FactoryPresets.h"
#include "ModuleIdentity.h"
#include "ModuleUnderTest.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace quillwave::presets
{
// A preset, as a test's name shows it.
void PrintTo(const FactoryPreset& preset, std::ostream* out) { *out << preset.name; }
} // namespace quillwave::presets

namespace
{
using namespace Steinberg;
using quillwave::parameterTable;
using quillwave::presets::FactoryPreset;
using quillwave::presets::factoryPresets;
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

Bytes contentsOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::map<std::string, Bytes> presetFilesIn(const fs::path& folder)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".vstpreset")
            files[entry.path().filename().string()] = contentsOf(entry.path());
    return files;
}

//==============================================================================
// The file format, read here from its description: a header ("VST3", version 1, the class ID
// in 32 characters, the list's offset), the chunks, then the list ("List", a count, and per
// chunk a 4-character ID, an offset and a size); numbers little-endian.
struct Chunk
{
    std::string id;
    std::uint64_t offset = 0, size = 0;
};

struct ChunkList
{
    std::string classId;
    std::vector<Chunk> chunks;
    std::string fault; // empty when the file is well formed
};

std::uint64_t littleEndian(const Bytes& file, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint64_t(file[at + i]) << (8 * i);
    return value;
}

std::string textAt(const Bytes& file, std::size_t at, std::size_t size)
{
    return { file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + size) };
}

// As this plug-in's files are laid out: the chunks end to end from the header on, and the list
// after them to the end of the file.
ChunkList chunkListOf(const Bytes& file)
{
    constexpr std::size_t headerSize = 48, entrySize = 20;
    ChunkList list;
    if (file.size() < headerSize || textAt(file, 0, 4) != "VST3" || littleEndian(file, 4, 4) != 1)
        return { {}, {}, "no VST3 preset header" };
    list.classId = textAt(file, 8, 32);

    const auto listOffset = littleEndian(file, 40, 8);
    if (listOffset < headerSize || listOffset > file.size() - 8 || textAt(file, std::size_t(listOffset), 4) != "List")
        return { {}, {}, "no chunk list at the header's offset" };
    const auto count = littleEndian(file, std::size_t(listOffset) + 4, 4);
    if (listOffset + 8 + count * entrySize != file.size())
        return { {}, {}, "the list does not end the file" };

    std::uint64_t next = headerSize;
    for (std::size_t k = 0; k < count; ++k)
    {
        const auto at = std::size_t(listOffset) + 8 + k * entrySize;
        const Chunk chunk { textAt(file, at, 4), littleEndian(file, at + 4, 8), littleEndian(file, at + 12, 8) };
        if (chunk.offset != next || chunk.size > listOffset - chunk.offset)
            return { {}, {}, "chunk " + chunk.id + " is not where the one before it ends" };
        for (const auto& before : list.chunks)
            if (before.id == chunk.id)
                return { {}, {}, "two " + chunk.id + " chunks" };
        next = chunk.offset + chunk.size;
        list.chunks.push_back(chunk);
    }
    if (next != listOffset)
        return { {}, {}, "bytes between the last chunk and the list" };
    return list;
}

std::optional<Bytes> chunkData(const Bytes& file, const ChunkList& list, const std::string& id)
{
    for (const auto& chunk : list.chunks)
        if (chunk.id == id)
            return Bytes(file.begin() + std::ptrdiff_t(chunk.offset), file.begin() + std::ptrdiff_t(chunk.offset + chunk.size));
    return std::nullopt;
}

// The value of the meta information's <Attr id="..." value="..."/> (none of the presets' words
// needs escaping).
std::string attribute(const std::string& xml, const std::string& id)
{
    const auto start = "<Attr id=\"" + id + "\" value=\"";
    const auto at = xml.find(start);
    if (at == std::string::npos)
        return "(none)";
    const auto valueAt = at + start.size();
    return xml.substr(valueAt, xml.find('"', valueAt) - valueAt);
}

//==============================================================================
struct FactoryPresetFile : ::testing::TestWithParam<FactoryPreset>
{
    vst3host::HostApplication host;
    vst3host::Instance instance { moduleUnderTest(), host };

    // The host's ID of the parameter with this title.
    Vst::ParamID idOf(const std::string& title)
    {
        for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (instance.controller->getParameterInfo(i, info) == kResultOk && vst3host::toUtf8(info.title) == title)
                return info.id;
        }
        ADD_FAILURE() << "no parameter " << title;
        return Vst::kNoParamId;
    }
};

TEST_P(FactoryPresetFile, IsWellFormedAndNamesThePresetAndItsCategory)
{
    const auto& preset = GetParam();
    const auto file = contentsOf(fs::path(QUILLWAVE_VST3_PRESETS_DIR) / (std::string(preset.name) + ".vstpreset"));
    const auto list = chunkListOf(file);
    ASSERT_EQ(list.fault, "");
    EXPECT_EQ(list.classId, quillwave::identity::vst3ComponentClassId);
    for (const auto& chunk : list.chunks)
        EXPECT_TRUE(chunk.id == "Comp" || chunk.id == "Cont" || chunk.id == "Info") << chunk.id;

    const auto info = chunkData(file, list, "Info");
    ASSERT_TRUE(info);
    const std::string xml(info->begin(), info->end());
    EXPECT_EQ(attribute(xml, "Name"), preset.name);
    EXPECT_EQ(attribute(xml, "MusicalInstrument"), preset.category);
    EXPECT_EQ(attribute(xml, "PlugInName"), quillwave::identity::productName);
}

TEST_P(FactoryPresetFile, ItsStateSetsTheTablesValuesInTheModule)
{
    const auto& preset = GetParam();
    const auto file = contentsOf(fs::path(QUILLWAVE_VST3_PRESETS_DIR) / (std::string(preset.name) + ".vstpreset"));
    const auto list = chunkListOf(file);
    ASSERT_EQ(list.fault, "");
    const auto state = chunkData(file, list, "Comp");
    ASSERT_TRUE(state);

    instance.restoreState(*state);

    for (std::size_t k = 0; k < parameterTable.size(); ++k)
    {
        const auto onTheGrid = std::round(double(preset.values[k]) * 1000.0) / 1000.0;
        EXPECT_NEAR(instance.controller->getParamNormalized(idOf(parameterTable[k].name)), onTheGrid, 1e-6) << parameterTable[k].name;
    }
    EXPECT_EQ(instance.controller->getParamNormalized(idOf("Bypass")), 0.0);
    EXPECT_EQ(instance.saveComponentState(), *state) << "the module saves another state than it was given";
    // The LV2 presets are these states less the trailer: the module's trailer must be found.
    EXPECT_LT(quillwave::presets::ComponentState::blockSizeIn(state->data(), state->size()), state->size());
}

INSTANTIATE_TEST_SUITE_P(FactoryPresets, FactoryPresetFile, ::testing::ValuesIn(factoryPresets),
                         [](const ::testing::TestParamInfo<FactoryPreset>& row)
                         {
                             std::string name;
                             for (const char c : row.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

TEST(FactoryPresetFiles, TheFolderHoldsOneFilePerPresetNamedAfterIt)
{
    std::vector<std::string> expected, found;
    for (const auto& preset : factoryPresets)
        expected.push_back(std::string(preset.name) + ".vstpreset");
    for (const auto& [name, bytes] : presetFilesIn(QUILLWAVE_VST3_PRESETS_DIR))
        found.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

//==============================================================================
// A folder of its own, gone afterwards.
struct TemporaryFolder
{
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "quillwave-presets-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~TemporaryFolder() { fs::remove_all(path); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    fs::path path;
};

// The maker's exit status, run as the build runs it (its output goes to the test's).
int makePresetsInto(const fs::path& folder)
{
    std::vector<std::string> arguments { QUILLWAVE_MAKE_PRESETS_TOOL, moduleUnderTestPath(), folder.string() };
    char* argv[] { arguments[0].data(), arguments[1].data(), arguments[2].data(), nullptr };

    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || ! WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(FactoryPresetFiles, TheMakerWritesTheSameBytesOnEveryRun)
{
    const TemporaryFolder first, second;
    ASSERT_EQ(makePresetsInto(first.path), 0);
    ASSERT_EQ(makePresetsInto(second.path), 0);

    const auto made = presetFilesIn(first.path);
    EXPECT_EQ(made.size(), factoryPresets.size());
    EXPECT_TRUE(made == presetFilesIn(second.path)) << "two runs made different files";
    EXPECT_TRUE(made == presetFilesIn(QUILLWAVE_VST3_PRESETS_DIR)) << "the build's files are not what the maker makes";
}

} // namespace
