// The app's presets: the factory set and files in the user's folder, as the preset menu lists,
// loads and saves them; files that are not the plug-in's presets never change the knobs.
#include "FactoryPresets.h"
#include "ModuleIdentity.h"
#include "PresetLibrary.h"
#include "SavedState.h"
#include "VstPresetFile.h"
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

namespace quillwave::standalone
{
namespace
{
    struct PresetLibraryTest : ::testing::Test
    {
        // A fresh UUID keeps runs apart. The folder is named here but not created, so a test
        // begins with none until it saves or writes a file.
        juce::File folder =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quillwave-presets-test-" + juce::Uuid().toString());
        PresetLibrary library { folder };
        ZuvavidizoPlugin synth;

        void TearDown() override { folder.deleteRecursively(); }

        // Normalised values in parameter order. Tests compare two of these lists exactly, so a
        // change to any knob shows.
        std::vector<float> knobs() const
        {
            std::vector<float> values;
            for (auto* parameter : synth.getParameters())
                values.push_back(parameter->getValue());
            return values;
        }

        void writeFile(const char* name, const std::vector<std::uint8_t>& bytes) const
        {
            ASSERT_TRUE(folder.createDirectory());
            const auto file = folder.getChildFile(name);
            // JUCE deletes a file it is asked to fill with nothing.
            ASSERT_TRUE(bytes.empty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithData(bytes.data(), bytes.size()));
        }

        // Asks the library for its list at each call, so files written just before can be found.
        // The first match wins and is returned as a copy, since the list lasts no longer than the
        // loop. A missing name is recorded as a failure and gives a default entry, because gtest's
        // ASSERT macros cannot be used in a function that returns a value.
        PresetEntry entryNamed(const juce::String& name)
        {
            for (auto& entry : library.list())
                if (entry.name == name)
                    return entry;
            ADD_FAILURE() << "no preset " << name;
            return {};
        }
    };

    // Wraps the state under whichever class ID is given, so a test can also build a preset that
    // belongs to another plug-in.
    std::vector<std::uint8_t> presetFile(const std::string& classId, const std::vector<std::uint8_t>& state)
    {
        return presets::writeVstPreset({ classId, state, {}, {} });
    }
} // namespace

TEST_F(PresetLibraryTest, ListsTheFactoryPresetsByCategoryThenTheUsersAndLoadsAFactoryOnesValues)
{
    const auto entries = library.list();
    ASSERT_EQ(entries.size(), presets::factoryPresets.size()); // no folder yet: no presets of the user's
    EXPECT_EQ(entries.front().name, "Init");
    for (std::size_t i = 1; i < entries.size(); ++i)
    {
        // The rank is the category's position in presets::categories; one that is not there ranks
        // past the end. Comparing each entry with the one before it is enough to show that the
        // whole list is in order.
        const auto rankOf = [](const juce::String& category)
        { return std::find(presets::categories.begin(), presets::categories.end(), category.toStdString()) - presets::categories.begin(); };
        EXPECT_LE(rankOf(entries[i - 1].category), rankOf(entries[i].category)) << entries[i].name;
    }

    juce::String problem;
    ASSERT_TRUE(library.load(entryNamed("Dark Drone"), synth, problem)) << problem;
    const auto& expected = presets::findFactoryPreset("Dark Drone")->values;
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(synth.getParameters()[int(k)]->getValue(), expected[k], 1e-6);
}

TEST_F(PresetLibraryTest, APresetSavedUnderANameIsListedAndLoadsTheKnobsItWasSavedWith)
{
    synth.getParameters()[0]->setValueNotifyingHost(0.123f);
    synth.getParameters()[4]->setValueNotifyingHost(0.9f);
    // Taken from the parameters after both changes, so the comparison at the end is with what they
    // report and not with the numbers set above.
    const auto saved = knobs();

    const struct
    {
        const char* typed;
        const char* savedAs;
    } names[] = { { "My Sound", "My Sound" }, { "  ../Up/Here ", "UpHere" }, { "Größe \"Pad\"", "Größe Pad" } };
    for (const auto& name : names)
    {
        SCOPED_TRACE(name.typed);
        // Leading dots, slashes, quotes and outer spaces go, so the second name stays inside the
        // folder, while letters outside ASCII are kept. Such letters are also why the literals
        // pass through fromUTF8.
        EXPECT_EQ(PresetLibrary::savedName(juce::String::fromUTF8(name.typed)), juce::String::fromUTF8(name.savedAs));
        ASSERT_TRUE(library.save(synth, juce::String::fromUTF8(name.typed)).wasOk());
        EXPECT_TRUE(folder.getChildFile(juce::String::fromUTF8(name.savedAs) + ".vstpreset").existsAsFile());
    }
    EXPECT_TRUE(library.save(synth, " .. ").failed()); // no name left to save under

    // Moves a saved knob away, so a load that did nothing would be noticed.
    synth.getParameters()[0]->setValueNotifyingHost(0.5f);
    juce::String problem;
    const auto entry = entryNamed("My Sound");
    EXPECT_FALSE(entry.isFactory());
    ASSERT_TRUE(library.load(entry, synth, problem)) << problem;
    EXPECT_EQ(knobs(), saved);
}

TEST_F(PresetLibraryTest, AFileThatIsNoPresetOfThePluginIsListedAsDamagedAndNeverChangesTheKnobs)
{
    juce::MemoryBlock goodState;
    synth.getStateInformation(goodState);
    const auto* state = static_cast<const std::uint8_t*>(goodState.getData());
    const std::vector<std::uint8_t> block(state, state + goodState.getSize());
    auto truncated = presetFile(identity::vst3ComponentClassId, block);
    truncated.resize(truncated.size() - 10);
    // Each pass overwrites the first letter of a match, so the next search, from the same place,
    // no longer finds it and moves on. The length stays the same; the root's name is all that
    // differs.
    auto otherRoot = block; // well-formed XML, but not the plug-in's state
    const std::string_view root = stateRootTag;
    int renamed = 0;
    for (auto at = otherRoot.begin(); (at = std::search(at, otherRoot.end(), root.begin(), root.end())) != otherRoot.end(); ++renamed)
        *at = 'X'; // the opening and the closing tag alike
    // Checks the test's own input: with any other count the file would not be the well-formed one
    // this case needs.
    ASSERT_EQ(renamed, 2);

    // The files fail at different depths: no preset at all, a preset cut short, one with a foreign
    // class ID, the right ID around bytes that are no state, and a state with another root. The
    // last is one byte over the size limit.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } files[] = {
        { "Empty.vstpreset", {} },
        { "Text.vstpreset", { 'h', 'e', 'l', 'l', 'o' } },
        { "Truncated.vstpreset", truncated },
        { "Other Plugin.vstpreset", presetFile("0123456789ABCDEF0123456789ABCDEF", block) },
        { "Not A State.vstpreset", presetFile(identity::vst3ComponentClassId, { 1, 2, 3, 4, 5, 6, 7, 8, 9 }) },
        { "Other State.vstpreset", presetFile(identity::vst3ComponentClassId, otherRoot) },
        { "Huge.vstpreset", std::vector<std::uint8_t>(presets::maxPresetFileSize + 1, 'V') },
    };

    // The state inside the files was captured before this change, so loading one of them by
    // mistake would put the earlier value back.
    synth.getParameters()[2]->setValueNotifyingHost(0.3f);
    const auto before = knobs();
    for (const auto& file : files)
        writeFile(file.name, file.bytes);

    for (const auto& file : files)
    {
        SCOPED_TRACE(file.name);
        const auto entry = entryNamed(juce::File(file.name).getFileNameWithoutExtension());
        EXPECT_TRUE(entry.isDamaged());

        // Declared inside the loop, so a message left by one file cannot pass for the next one's.
        juce::String problem;
        EXPECT_FALSE(library.load(entry, synth, problem));
        EXPECT_TRUE(problem.isNotEmpty());
        EXPECT_EQ(knobs(), before);
    }

    // A file that went bad after the menu listed it is refused when chosen.
    writeFile("Fine.vstpreset", presetFile(identity::vst3ComponentClassId, block));
    // The entry is kept from when the file was good, so the refusal below has to come from reading
    // the file again at load.
    const auto fine = entryNamed("Fine");
    EXPECT_FALSE(fine.isDamaged());
    writeFile("Fine.vstpreset", { 'V', 'S', 'T', '3' });
    juce::String problem;
    EXPECT_FALSE(library.load(fine, synth, problem));
    EXPECT_EQ(knobs(), before);
}

} // namespace quillwave::standalone
