// The app's settings file as the app opens it at start: what it reads, what it sets aside
// unchanged, and the failing inputs the settings fuzz target found.
#include "AppSettings.h"
#include "KnobMemory.h"
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

namespace quillwave::standalone
{
namespace
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

    // As JUCE writes the app's settings: one VALUE element per setting, inside PROPERTIES.
    std::string settingsFile(const std::string& values) { return header + "<PROPERTIES>\n" + values + "</PROPERTIES>\n"; }

    const std::string goodFile = settingsFile("  <VALUE name=\"knownMidiInputs\" val=\"24-0\"/>\n  <VALUE name=\"audioSetup\">\n"
                                              "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>\n  </VALUE>\n");

    struct AppSettingsTest : ::testing::Test
    {
        juce::File folder =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quillwave-settings-test-" + juce::Uuid().toString());
        juce::File file = folder.getChildFile("Quillwave.settings");

        void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
        void TearDown() override { folder.deleteRecursively(); }

        // JUCE deletes a file it is asked to fill with nothing.
        void write(const std::string& text)
        {
            ASSERT_TRUE(text.empty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithData(text.data(), text.size()));
        }

        static std::string contentsOf(const juce::File& f)
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData(bytes);
            return { static_cast<const char*>(bytes.getData()), bytes.getSize() };
        }
    };
} // namespace

TEST_F(AppSettingsTest, ReadsTheFileTheAppWritesAndLeavesItAsItWas)
{
    write(goodFile);
    const auto settings = AppSettings::open(file);

    EXPECT_EQ(settings->getValue("knownMidiInputs"), "24-0");
    EXPECT_NE(settings->getXmlValue("audioSetup"), nullptr);
    EXPECT_EQ(contentsOf(file), goodFile);
    EXPECT_FALSE(AppSettings::damagedCopyOf(file).exists());
}

TEST_F(AppSettingsTest, SetsAsideUnchangedAFileItCannotReadSafelyAndStartsFromTheDefaults)
{
    std::string nested;
    for (int depth = 0; depth < 1000; ++depth)
    {
        nested.insert(0, "<a>");
        nested += "</a>";
    }

    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        { "half written", goodFile.substr(0, goodFile.size() / 2) },
        { "empty", "" },
        { "zeros after a crash", std::string(4096, '\0') },
        { "JUCE's binary format", std::string("PROP\1\0\0\0key\0value\0", 18) },
        { "another root", header + "<SETTINGS/>" },
        { "a comment before the root", header + "<!-- x --><PROPERTIES/>" },
        // Regression: JUCE wrote a value's element with text before a nested element through a
        // null pointer as the app started.
        { "text beside elements in a value", settingsFile("<VALUE name=\"audioSetup\"><A>text<B><C/></B></A></VALUE>") },
        // Regression: JUCE's parser looped for good on a processing instruction inside an element.
        { "a processing instruction in a value", settingsFile("<VALUE name=\"audioSetup\"><A><?p?>x</A></VALUE>") },
        // Regression: once read, the escaped text is a processing instruction inside an element,
        // and JUCE's parser looped for good when the app saved its settings.
        { "escaped markup in a value", settingsFile("<VALUE name=\"knownMidiInputs\" val=\"&lt;a&gt;&lt;?p?&gt;x&lt;/a&gt;\"/>") },
        // Regression: JUCE indents each level of a value's elements, so the file the app saved
        // grew past the largest it reads, and the next run set it aside.
        { "values nested too deep to save again", settingsFile("<VALUE name=\"a\">" + nested + "</VALUE>") },
        { "an entity declaration", "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES [<!ENTITY a \"b\">]><PROPERTIES/>" },
        { "a character cut short", goodFile + "\xE2\x82" },
        // Regression: JUCE's number reader overflowed an int on the sample rate's exponent as the
        // app set up its audio device.
        { "a sample rate's exponent beyond an int",
          settingsFile("<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"ALSA\" audioDeviceRate=\"9e00000111111111111\"/></VALUE>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        write(c.text);

        const auto settings = AppSettings::open(file);
        EXPECT_TRUE(settings->getAllProperties().size() == 0);
        EXPECT_EQ(contentsOf(AppSettings::damagedCopyOf(file)), c.text);

        settings->setValue("knownMidiInputs", "24-0");
        EXPECT_TRUE(settings->saveIfNeeded());
        EXPECT_EQ(AppSettings::open(file)->getValue("knownMidiInputs"), "24-0");
        EXPECT_EQ(contentsOf(AppSettings::damagedCopyOf(file)), c.text);
    }
}

TEST(KnobMemory, KeepsTheKnobsWhenTheSavedStateClaimsASizeItsDigitsCannotFill)
{
    ZuvavidizoPlugin plugin;
    plugin.parameterState.getParameter("p0")->setValueNotifyingHost(0.3f);

    juce::PropertySet settings;
    // Regression: JUCE's decoder asked for 16 exabytes for a negative size, so the app could not start.
    settings.setValue(KnobMemory::settingsKey, "-1.AAAA");
    KnobMemory::restore(plugin, settings);

    EXPECT_FLOAT_EQ(plugin.rawParameterValues[0]->load(), 0.3f);
}

} // namespace quillwave::standalone
