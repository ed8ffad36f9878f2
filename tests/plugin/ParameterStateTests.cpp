/*
 * Tests how parameter values turn into text and back, and how the plugin saves and restores its
 * state as a framed XML block. The percent tests call the two conversion functions directly and
 * then through a live parameter, which adds clamping and snapping. The state tests set values,
 * restore a handmade block and look at the parameters and at the bytes of the next save. For input
 * that has to be refused, they save first and expect the same values, and mostly the same block,
 * afterwards.
 */
#include "PluginTestSupport.h"
#include "StateBlock.h"
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace quillwave
{
namespace
{
    using testing::saveState;
    using testing::stateBlock;

    // The text between the header and the closing zero byte.
    std::string xmlTextOf(const juce::MemoryBlock& block)
    {
        // A block with no text between header and zero byte gives an empty string. Without this
        // check the unsigned subtraction below would wrap around to a huge length for a short
        // block.
        if (block.getSize() <= stateHeaderSize + 1)
            return {};
        return std::string(static_cast<const char*>(block.getData()) + stateHeaderSize, block.getSize() - stateHeaderSize - 1);
    }

    // The children are inserted as they are, without escaping, so a test can pass broken markup.
    // The root tag can be replaced to test how it is matched.
    std::string stateXml(const std::string& children, const std::string& root = stateRootTag)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
    }

    // GoogleTest builds a new fixture for each test, so each one starts with a plugin at its
    // defaults.
    struct StateTest : ::testing::Test
    {
        ZuvavidizoPlugin plugin;

        // The pointer is dereferenced unchecked, so the ID must be one the plugin has.
        juce::RangedAudioParameter& parameter(const char* id) { return *plugin.parameterState.getParameter(id); }
        float value(const char* id) { return plugin.parameterState.getRawParameterValue(id)->load(); }
        // setValueNotifyingHost takes a normalised value. The parameters run linearly from 0 to 1,
        // so that is the same number as the plain value read by value().
        void set(const char* id, float v) { parameter(id).setValueNotifyingHost(v); }

        void restore(const juce::MemoryBlock& block) { plugin.setStateInformation(block.getData(), (int) block.getSize()); }
        void restoreXml(const std::string& xml) { restore(stateBlock(xml)); }
    };

    // The values are single-precision floats written out with double precision: the grid value
    // next to 0.7 appears as 0.7000000476837158. A change of a default, of the order or of the
    // number format shows up here.
    constexpr const char* freshStateXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ZuvavidizoState>"
                                          "<PARAM id=\"p0\" value=\"0.5\"/>"
                                          "<PARAM id=\"p1\" value=\"0.5\"/>"
                                          "<PARAM id=\"p2\" value=\"0.5\"/>"
                                          "<PARAM id=\"p3\" value=\"0.7000000476837158\"/>"
                                          "<PARAM id=\"p4\" value=\"0.4800000190734863\"/>"
                                          "<PARAM id=\"p5\" value=\"0.25\"/>"
                                          "</ZuvavidizoState>";
} // namespace

TEST(PercentText, FormatsWholePercentagesWithHalvesToEven)
{
    // Halves go to the even neighbour: 0.125 is 12.5 percent and becomes 12, 0.625 becomes 62, but
    // 0.135 is 13.5 and becomes 14. The function itself does not clamp, so -0.2 gives "-20%".
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        { 0.48f, "48%" },  { 0.7f, "70%" },   { 0.25f, "25%" },  { 0.0f, "0%" },    { 1.0f, "100%" },
        { 0.125f, "12%" }, { 0.625f, "62%" }, { 0.485f, "48%" }, { 0.135f, "14%" }, { -0.2f, "-20%" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(formatPercent(c.value, 2), c.text) << c.value;
}

TEST(PercentText, GridValuesShowTheSameTextThroughTheParameter)
{
    ZuvavidizoPlugin plugin;
    auto& tone = *plugin.parameterState.getParameter("p0");

    // The parameter snaps to its 0.001 grid before the text is made: 0.4567 becomes 0.457 and
    // shows as 46%. The halves must still round as in the direct test after passing through the
    // grid.
    const struct
    {
        float value;
        const char* text;
    } cases[] = { { 0.125f, "12%" }, { 0.625f, "62%" }, { 0.485f, "48%" }, { 0.135f, "14%" }, { 0.4567f, "46%" } };

    for (const auto& c : cases)
    {
        tone.setValueNotifyingHost(c.value);
        EXPECT_EQ(tone.getCurrentValueAsText(), c.text) << c.value;
    }
}

TEST(PercentText, ParsesTheLeadingNumber)
{
    // The number is divided by 100 whether or not a percent sign follows, and what comes after it
    // is ignored. Values outside 0 to 1 pass through, as "150%" gives 1.5: limiting them is left
    // to the parameter. Text without a number gives 0.
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        { "48%", 0.48f }, { "48", 0.48f },   { "  35%", 0.35f },   { "", 0.0f },    { "loud", 0.0f },
        { "150%", 1.5f }, { "-20%", -0.2f }, { "12.5 %", 0.125f }, { "nan", 0.0f }, // NaN would stick in the smoothing
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(parsePercent(c.text), c.value) << '"' << c.text << '"';
}

TEST(PercentText, TypedTextIsClampedAndSnappedByTheParameter)
{
    ZuvavidizoPlugin plugin;
    auto& level = *plugin.parameterState.getParameter("p3");

    // Here parsing, clamping and snapping act together: "45.67%" is parsed as 0.4567 and snaps to
    // 0.457, and an infinite result ends at 1 or 0 according to its sign. In
    // "5e+00000000000000000001%" the exponent is long but only worth 1, so it is 50 percent.
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        { "150%", 1.0f },
        { "-20%", 0.0f },
        { "45.67%", 0.457f },
        { "nan", 0.0f },
        { "1e4294967296", 1.0f }, // regression: the exponent wrapped around to 0, giving 1 %
        { "-1e4294967296%", 0.0f },
        { "1e-4294967296", 0.0f },
        { "5e+00000000000000000001%", 0.5f },
    };

    for (const auto& c : cases)
    {
        // The same two steps turn typed text into a value: getValueForText gives a normalised
        // value, which is then set.
        level.setValueNotifyingHost(level.getValueForText(c.text));
        EXPECT_FLOAT_EQ(plugin.parameterState.getRawParameterValue("p3")->load(), c.value) << c.text;
    }
}

TEST_F(StateTest, AFreshInstanceSavesTheExactBlock)
{
    const auto block = saveState(plugin);
    const auto* bytes = static_cast<const juce::uint8*>(block.getData());

    // The 282 bytes are 8 of header, 273 of text and one closing zero. ASSERT is used because the
    // checks below index into the block.
    ASSERT_EQ(block.getSize(), 282u);
    // The magic number is stored with its low byte first, so the block starts with 0x56.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    // The length field counts the text alone, without the closing zero byte.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), 273u);
    EXPECT_EQ(xmlTextOf(block), freshStateXml);
    EXPECT_EQ(bytes[281], 0);
}

TEST_F(StateTest, SaveRestoreSaveGivesTheSameBytes)
{
    set("p0", 0.3f);
    set("p4", 0.9f);
    // Both values differ from the defaults, so a restore that did nothing would fail the checks on
    // the other instance.
    const auto first = saveState(plugin);

    ZuvavidizoPlugin other;
    other.setStateInformation(first.getData(), (int) first.getSize());

    EXPECT_FLOAT_EQ(other.parameterState.getRawParameterValue("p0")->load(), 0.3f);
    EXPECT_FLOAT_EQ(other.parameterState.getRawParameterValue("p4")->load(), 0.9f);
    EXPECT_EQ(saveState(other), first);

    // Restoring into the instance that made the block must not change its bytes either, for
    // example by appending children a second time.
    restore(first);
    EXPECT_EQ(saveState(plugin), first);
}

TEST_F(StateTest, MalformedBlocksChangeNothing)
{
    set("p0", 0.3f);
    set("p3", 0.2f);
    // Taken after the values are set, so each case can be compared with the whole block and not
    // just with two parameters.
    const auto before = saveState(plugin);

    // Holds 0.9 for p0 while the plugin has 0.3, so a damaged block that was accepted all the same
    // would show.
    const auto valid = stateBlock(stateXml("<PARAM id=\"p0\" value=\"0.9\"/>"));
    const auto withByte = [&](std::size_t index, juce::uint8 byte)
    {
        auto block = valid;
        static_cast<juce::uint8*>(block.getData())[index] = byte;
        return block;
    };
    // Overwrites the four bytes after the magic number and leaves the text alone. 0xFFFFFFF0 read
    // as a signed int is -16.
    const auto withLength = [&](juce::uint32 length)
    {
        auto block = valid;
        std::memcpy(static_cast<char*>(block.getData()) + 4, &length, 4);
        return block;
    };
    // The header is copied unchanged, so its length field claims more text than the shortened
    // block still has.
    const auto truncated = [&](std::size_t size) { return juce::MemoryBlock(valid.getData(), size); };

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
        // Lets a case pass a size that disagrees with the block, such as 0 or -5 with valid data
        // behind the pointer.
        std::optional<int> size; // the block's own size unless given
    } cases[] = {
        { "empty block", {}, {} },
        { "zero size", valid, 0 },
        { "negative size", valid, -5 },
        { "the header alone", truncated(stateHeaderSize), {} },
        { "wrong first byte", withByte(0, 0x57), {} },
        { "length field 0", withLength(0), {} },
        { "negative length field", withLength(0xFFFFFFF0u), {} },
        { "not XML", stateBlock("this is not xml"), {} },
        { "XML cut short", truncated(valid.getSize() - 20), {} },
        { "other root tag", stateBlock(stateXml("<PARAM id=\"p0\" value=\"0.9\"/>", "OtherState")), {} },
        { "empty text", stateBlock(""), {} },
    };

    for (const auto& c : cases)
    {
        const int size = c.size.value_or((int) c.block.getSize());
        plugin.setStateInformation(c.block.getData(), size);

        EXPECT_FLOAT_EQ(value("p0"), 0.3f) << c.name;
        EXPECT_FLOAT_EQ(value("p3"), 0.2f) << c.name;
        EXPECT_EQ(saveState(plugin), before) << c.name;
    }

    // The size is positive here, so only a check of the pointer itself prevents a read through
    // null.
    plugin.setStateInformation(nullptr, 100);
    EXPECT_EQ(saveState(plugin), before) << "null data";
}

TEST_F(StateTest, AcceptsTheRootTagInAnyLetterCase)
{
    restoreXml(stateXml("<PARAM id=\"p0\" value=\"0.3\"/>", "zuvavidizostate"));

    EXPECT_FLOAT_EQ(value("p0"), 0.3f);
    // The restored tree replaces the old one with its root tag as written, so the next save
    // carries the lower-case tag.
    EXPECT_NE(xmlTextOf(saveState(plugin)).find("<zuvavidizostate>"), std::string::npos);
}

TEST_F(StateTest, RestoredValuesAreClampedSnappedOrZero)
{
    // A number is clamped to 0 to 1 and then snapped: "0.4567" gives 0.457. Text that is no number
    // gives 0 and not the default, which is 0.7 for this parameter.
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        { "2.5", 1.0f },           { "0.4567", 0.457f },           { "-3", 0.0f }, { "loud", 0.0f }, { "", 0.0f },
        { "nan", 0.0f },                                           // regression: a NaN level would silence the engine for good
        { "inf", 1.0f },           { "0e7000000476837158", 1.0f }, // regression: reading it overflowed an int (read as "0e400" is)
        { "-1e4294967296", 0.0f },
    };

    for (const auto& c : cases)
    {
        set("p3", 0.6f);
        // The parameter was just moved to 0.6, which no case expects, so a restore that was
        // ignored cannot pass.
        restoreXml(stateXml(std::string("<PARAM id=\"p3\" value=\"") + c.text + "\"/>"));
        EXPECT_FLOAT_EQ(value("p3"), c.value) << c.text;
    }
}

TEST_F(StateTest, AValueWithALongExponentIsSavedAgainAsANumberThatRestoresTheSame)
{
    // Level is already where the value clamps to. At the next save JUCE compares the state's
    // value with the parameter's, which read the text again, overflowing as on restore.
    set("p3", 1.0f);
    restoreXml(stateXml("<PARAM id=\"p3\" value=\"1e4294967296\"/>"));
    const auto saved = saveState(plugin);
    // Finding the digits here would mean that the text went into the new block as it came, and
    // that the next restore would have to read it again.
    EXPECT_EQ(xmlTextOf(saved).find("4294967296"), std::string::npos) << xmlTextOf(saved);

    ZuvavidizoPlugin other;
    other.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ(other.parameterState.getRawParameterValue("p3")->load(), 1.0f);
    EXPECT_EQ(saveState(other), saved);
}

TEST_F(StateTest, AStateWithOnlyToneLeavesTheOthersAlone)
{
    // One value for each parameter after the first: others[k - 1] belongs to parameterTable[k].
    // None of them is that parameter's default, so a reset would be noticed.
    const float others[] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.6f };
    for (std::size_t k = 1; k < parameterTable.size(); ++k)
        set(parameterTable[k].id, others[k - 1]);

    restoreXml(stateXml("<PARAM id=\"p0\" value=\"0.75\"/>"));

    EXPECT_FLOAT_EQ(value("p0"), 0.75f);
    for (std::size_t k = 1; k < parameterTable.size(); ++k)
        EXPECT_FLOAT_EQ(value(parameterTable[k].id), others[k - 1]) << parameterTable[k].id;
}

TEST_F(StateTest, AParameterTheRestoredStateDidNotNameIsStillSaved)
{
    // Regression: such a parameter used to be saved without a value and come back at its default.
    set("p3", 0.2f);
    restoreXml(stateXml("<PARAM id=\"p0\" value=\"0.75\"/>"));
    // The save has to write the current 0.2 for p3 although the restored document had no child for
    // it. The second instance starts at the default 0.7, so it shows whether the value was really
    // in the block.
    const auto block = saveState(plugin);

    ZuvavidizoPlugin other;
    other.setStateInformation(block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ(other.parameterState.getRawParameterValue("p0")->load(), 0.75f);
    EXPECT_FLOAT_EQ(other.parameterState.getRawParameterValue("p3")->load(), 0.2f);
}

TEST_F(StateTest, ChildrenAreMatchedByIdInDocumentOrder)
{
    set("p1", 0.9f);
    restoreXml(stateXml("<PARAM id=\"p0\" value=\"0.1\"/>"
                        "<ANY id=\"p0\" value=\"0.2\"/>"   // the later child wins, whatever its tag
                        "<PARAM id=\"P1\" value=\"0.3\"/>" // IDs are case-sensitive
                        "<PARAM id=\"p2\"/>"));            // no value: the default

    // The two children for p0 are applied in turn, 0.1 and then 0.2. "P1" matches no parameter, so
    // p1 keeps the 0.9 it was given before.
    EXPECT_FLOAT_EQ(value("p0"), 0.2f);
    EXPECT_FLOAT_EQ(value("p1"), 0.9f);
    EXPECT_FLOAT_EQ(value("p2"), 0.5f);
}

TEST_F(StateTest, UnknownChildrenSurviveTheNextSave)
{
    // Two kinds of foreign data are covered: an extra attribute on a known parameter's child and a
    // whole unknown child. Both must also outlast a later change of p0, which updates that same
    // child.
    restoreXml(stateXml("<PARAM id=\"p0\" value=\"0.3\" note=\"kept\"/><EXTRA id=\"zz\" colour=\"teal\"/>"));
    set("p0", 0.4f);

    const auto text = xmlTextOf(saveState(plugin));

    EXPECT_NE(text.find("<EXTRA id=\"zz\" colour=\"teal\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("note=\"kept\""), std::string::npos) << text;
    EXPECT_FLOAT_EQ(value("p0"), 0.4f);
}

} // namespace quillwave

namespace quillwave
{
TEST_F(StateTest, HostileDocumentsChangeNothingAndEndQuickly)
{
    // Regression: deep nesting overflowed the XML parser's stack, and declared entities were
    // expanded without limit.
    set("p0", 0.3f);
    const auto before = saveState(plugin);

    // 200000 opened and never closed elements: a parser that recurses once per level would need as
    // many stack frames.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";

    // Each entity repeats the one before it ten times. Entity a has 10 characters, b has 100, and
    // h would have 10 to the power 8, from a document of less than a kilobyte.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE ZuvavidizoState ["
                               "<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                               "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
                               "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
                               "<ZuvavidizoState><PARAM id=\"p9\" value=\"&h;\"/></ZuvavidizoState>";

    const struct
    {
        const char* name;
        std::string xml;
    } cases[] = {
        { "deep nesting", stateXml(deep) },
        { "deep nesting, unclosed root", "<ZuvavidizoState>" + deep },
        { "entity expansion", laughs },
        { "external entity", "<?xml version=\"1.0\"?><!DOCTYPE ZuvavidizoState [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                             "<ZuvavidizoState><PARAM id=\"p9\" value=\"&x;\"/></ZuvavidizoState>" },
        { "huge attribute", stateXml("<EXTRA id=\"x\" blob=\"" + std::string(4 << 20, 'z') + "\"/>") },
        // Regression: JUCE kept both of a repeated attribute and saved a different value than it
        // had restored.
        { "repeated attribute", stateXml("<PARAM id=\"p0\" value=\"0.9\" value=\"0.1\"/>") },
        // Regression: JUCE's parser looped forever on a processing instruction before text.
        { "processing instruction inside the root", stateXml("<PARAM id=\"p0\" value=\"0.9\"/><?pi?>text") },
        // Regression: malformed UTF-8 made JUCE's decoder read past the end of the text.
        { "malformed UTF-8",
          "<?xml version=\"1.0\" encoding=\xFF\xFF\xFF\xFF\"UTF-8\"?> <ZuvavidizoState><PARAM id=\"p0\" value=\"0.9\"/></ZuvavidizoState>" },
    };

    for (const auto& c : cases)
    {
        // The clock starts before the restore, so the limit of 5000 ms covers the whole handling
        // of the document.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        restoreXml(c.xml);

        EXPECT_FLOAT_EQ(value("p0"), 0.3f) << c.name;
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 5000.0) << c.name;
        // Some documents do not mention p0, so accepting one could leave its children in the state
        // without failing the check above. Going back to the saved block gives each case the same
        // start.
        restore(before);
    }
}
} // namespace quillwave
