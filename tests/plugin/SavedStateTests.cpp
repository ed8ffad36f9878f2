/*
 * Tests how the plug-in's saved state is checked, restored and written back. The first tests call
 * the guards directly: isSafeToParse on raw blocks, isAcceptableState on parsed trees and
 * isDecodableStateText on base64 text. The StateTest cases go through the processor instead, with
 * documents built as text by stateXml, framed by stateBlock, restored, and read back as parameter
 * values or as the bytes of the next save. A refused block has to leave both the values and the
 * next save as they were, so tests first move parameters away from their defaults.
 */
#include "PluginTestSupport.h"
#include "SavedState.h"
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
    using testing::stateBlock;

    // nested(2) gives <a><a></a></a>: as many elements as the depth, each the only child of the
    // one before.
    std::string nested(int depth)
    {
        std::string open, close;
        for (int i = 0; i < depth; ++i)
        {
            open += "<a>";
            close += "</a>";
        }
        return open + close;
    }

    // Frames the text like a real state first, so the guard gets past its header checks and judges
    // the text itself.
    bool safe(const std::string& xml)
    {
        const auto block = stateBlock(xml);
        return isSafeToParse(block.getData(), int(block.getSize()));
    }
} // namespace

TEST(StateGuard, PassesOrdinaryStatesAndRefusesWhatJuceWouldMishandle)
{
    std::string siblings;
    // One fewer than the limit, because the enclosing <r> counts as an element too.
    for (int i = 0; i < maxStateElements - 1; ++i)
        siblings += "<a/>";

    // The two cases with a zero byte give std::string an explicit length, 6 and 12, since a plain
    // literal would end at that byte. The valid UTF-8 case holds a two-, a three- and a four-byte
    // sequence.
    const struct
    {
        const char* name;
        std::string xml;
        bool safe;
    } cases[] = {
        { "a saved state", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ZuvavidizoState><PARAM id=\"p0\" value=\"0.5\"/></ZuvavidizoState>",
          true },
        { "elements at the limit, nested", nested(maxStateElements), true },
        { "elements beyond the limit, nested", nested(maxStateElements + 1), false },
        { "elements at the limit, side by side", "<r>" + siblings + "</r>", true },
        { "elements beyond the limit, side by side", "<r>" + siblings + "<a/></r>", false },
        { "comments, closing tags and declarations do not count", "<!DOCTYPE r><r><!-- <a><b> -->" + std::string(300, ' ') + "</r>", true },
        { "a document type without declarations", "<!DOCTYPE r><r/>", true },
        { "an entity declaration", "<!DOCTYPE r [<!ENTITY a \"x\">]><r>&a;</r>", false },
        { "an entity declaration in lower case", "<!doctype r [<!entity a \"x\">]><r/>", false },
        { "a parameter entity", "<!DOCTYPE r [<!ENTITY % p \"x\">]><r/>", false },
        { "processing instructions before the root", "<?xml version=\"1.0\"?><?style x?><r/>", true },
        { "a processing instruction inside an element", "<r><?p?>x</r>", false },
        { "a processing instruction inside a broken tag", "<r><p*<?p?>x</r>", false },
        { "a processing instruction after the root", "<r/><?p?>", false },
        { "UTF-8 text", "<r a=\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9\"/>", true },
        { "bytes after a zero byte are not read", std::string("<r/>\0\xFF", 6), true },
        { "an invalid lead byte", "<r a=\"\xFF\xFF\"/>", false },
        { "a lone continuation byte", "<r a=\"\x80\"/>", false },
        { "a sequence cut short by the end", "<r/>\xE2\x82", false },
        { "a sequence cut short by a zero byte", std::string("<r a=\"\xE2\0\x82\"/>", 12), false },
        { "an overlong lead byte", "<r a=\"\xC0\xAF\"/>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(safe(c.xml), c.safe) << c.name;
}

TEST(StateGuard, AcceptsParsedDocumentsWithoutRepeatsWithinTheLimit)
{
    // parseXML returns null for text it cannot parse and the result is dereferenced at once, so
    // the documents here have to be ones that JUCE accepts.
    const auto parsed = [](const std::string& xml) { return juce::parseXML(juce::String(xml)); };

    // Repeats are judged within one element: x on two siblings is fine, x twice on one is not,
    // even with equal values.
    EXPECT_TRUE(isAcceptableState(*parsed("<r><a x=\"1\" y=\"2\"/><a x=\"3\"/></r>")));
    EXPECT_FALSE(isAcceptableState(*parsed("<r><a x=\"1\" x=\"2\"/></r>")));
    EXPECT_FALSE(isAcceptableState(*parsed("<r x=\"1\" x=\"1\"/>")));
    EXPECT_TRUE(isAcceptableState(*parsed(nested(maxStateElements))));

    // The tree is exactly at the limit when parsed, so a single added child must tip it over.
    auto full = parsed(nested(maxStateElements));
    full->createNewChildElement("PARAM"); // as a restore appends for parameters the state omits
    EXPECT_FALSE(isAcceptableState(*full));
}

TEST(StateGuard, LeavesBlocksThatAreNotFramedLikeAStateToTheParser)
{
    const auto headerOnly = stateBlock("x"); // its header claims one byte of text
    // With the size cut to the header no text is left to judge, so the guard passes the block on,
    // as it does null data. True here means only that the parser may see it.
    EXPECT_TRUE(isSafeToParse(headerOnly.getData(), stateHeaderSize));
    EXPECT_TRUE(isSafeToParse(nullptr, 100));

    // 1000 nested elements would be refused in a proper state, so passing shows that the guard did
    // not read the text once the magic was wrong.
    auto wrongMagic = stateBlock(nested(1000));
    wrongMagic[0] = 0;
    EXPECT_TRUE(isSafeToParse(wrongMagic.getData(), int(wrongMagic.getSize())));

    // The length field may claim more than the block holds: only what is there is read.
    auto overlong = stateBlock(nested(1000));
    // Byte 6 is the third byte of the little-endian length field at bytes 4 to 7. Setting it to
    // 0x7F adds 0x7F0000, a claim of more than 8 million bytes for a text of about 7000.
    overlong[6] = 0x7F;
    EXPECT_FALSE(isSafeToParse(overlong.getData(), int(overlong.getSize())));
    // Each opening tag is three bytes, so this size ends the text right after maxStateElements
    // tags: at the limit and not beyond it.
    EXPECT_TRUE(isSafeToParse(overlong.getData(), stateHeaderSize + 3 * maxStateElements));
}

} // namespace quillwave

namespace quillwave
{

TEST(StateText, DecodesWhatJuceWritesAndNoSizeTheDigitsCannotFill)
{
    // A digit holds six bits, so sizes 0 to 3 cover each way the last digits can be partly filled.
    // 282 is the size of a fresh instance's state.
    for (const auto size : { 0, 1, 2, 3, 282, 4000 })
    {
        juce::MemoryBlock block(std::size_t(size), true);
        EXPECT_TRUE(isDecodableStateText(block.toBase64Encoding())) << size;
    }

    // Five digits hold 30 bits, too few for the 32 of four bytes. 4294967297 is 2^32 + 1, which
    // would become 1 if cut to 32 bits.
    const struct
    {
        const char* name;
        const char* text;
    } refused[] = {
        // Regression: JUCE's decoder turned a negative size into a request for 16 exabytes.
        { "a negative size", "-1.AAAA" },
        { "the smallest int", "-2147483648.AAAA" },
        { "a size beyond an int", "4294967297.AAAA" },
        { "more bytes than the digits hold", "4.AAAAA" },
        { "a size with a sign", "+1.AA" },
        { "a size after blanks", " 1.AA" },
        { "no size", ".AAAA" },
        { "no dot", "4" },
        { "nothing", "" },
    };

    for (const auto& c : refused)
        EXPECT_FALSE(isDecodableStateText(c.text)) << c.name;
}

// ---- The processor's saved state, through getStateInformation and setStateInformation --------

namespace
{
    using testing::saveState;
    using testing::stateBlock;

    // The text between the header and the closing zero byte.
    std::string xmlTextOf(const juce::MemoryBlock& block)
    {
        // Without this test the subtraction below would wrap around for a block shorter than the
        // header and the zero byte.
        if (block.getSize() <= stateHeaderSize + 1)
            return {};
        return std::string(static_cast<const char*>(block.getData()) + stateHeaderSize, block.getSize() - stateHeaderSize - 1);
    }

    // Same declaration, single space and root as in a saved state. The children go in unchecked,
    // so a test can pass broken markup through it.
    std::string stateXml(const std::string& children, const std::string& root = stateRootTag)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
    }

    // GoogleTest makes a new fixture for every test, so each one starts with a plug-in at its
    // defaults.
    struct StateTest : ::testing::Test
    {
        ZuvavidizoPlugin plugin;

        juce::RangedAudioParameter& parameter(const char* id) { return *plugin.parameterState.getParameter(id); }
        // Reads the raw value that the parameter state keeps, while set goes through the parameter
        // as a host's change does. An ID must exist, since neither path checks for null.
        float value(const char* id) { return plugin.parameterState.getRawParameterValue(id)->load(); }
        void set(const char* id, float v) { parameter(id).setValueNotifyingHost(v); }

        void restore(const juce::MemoryBlock& block) { plugin.setStateInformation(block.getData(), (int) block.getSize()); }
        void restoreXml(const std::string& xml) { restore(stateBlock(xml)); }
    };

    // 0.7000000476837158 is the float one step above 0.7f, written with a double's digits. The
    // text therefore pins the exact stored values as well as the order and layout of the elements.
    constexpr const char* freshStateXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ZuvavidizoState>"
                                          "<PARAM id=\"p0\" value=\"0.5\"/>"
                                          "<PARAM id=\"p1\" value=\"0.5\"/>"
                                          "<PARAM id=\"p2\" value=\"0.5\"/>"
                                          "<PARAM id=\"p3\" value=\"0.7000000476837158\"/>"
                                          "<PARAM id=\"p4\" value=\"0.4800000190734863\"/>"
                                          "<PARAM id=\"p5\" value=\"0.25\"/>"
                                          "</ZuvavidizoState>";
} // namespace

TEST_F(StateTest, AFreshInstanceSavesTheExactBlock)
{
    const auto block = saveState(plugin);
    const auto* bytes = static_cast<const juce::uint8*>(block.getData());

    // 282 bytes are 8 of header, 273 of text and the closing zero byte; the length field counts
    // the text alone.
    ASSERT_EQ(block.getSize(), 282u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), 273u);
    EXPECT_EQ(xmlTextOf(block), freshStateXml);
    EXPECT_EQ(bytes[281], 0);
}

TEST_F(StateTest, SaveRestoreSaveGivesTheSameBytes)
{
    set("p0", 0.3f);
    set("p4", 0.9f);
    const auto first = saveState(plugin);

    // A second plug-in knows nothing but the block, so equal bytes mean that the block carries the
    // whole state.
    ZuvavidizoPlugin other;
    other.setStateInformation(first.getData(), (int) first.getSize());

    EXPECT_FLOAT_EQ(other.parameterState.getRawParameterValue("p0")->load(), 0.3f);
    EXPECT_FLOAT_EQ(other.parameterState.getRawParameterValue("p4")->load(), 0.9f);
    EXPECT_EQ(saveState(other), first);

    // Restoring a plug-in's own state must not change it either, for example by adding elements
    // twice.
    restore(first);
    EXPECT_EQ(saveState(plugin), first);
}

TEST_F(StateTest, MalformedBlocksChangeNothing)
{
    set("p0", 0.3f);
    set("p3", 0.2f);
    const auto before = saveState(plugin);

    // Holds 0.9 for p0, unlike the 0.3 set above, so a damaged copy that was applied after all
    // would show.
    const auto valid = stateBlock(stateXml("<PARAM id=\"p0\" value=\"0.9\"/>"));
    const auto withByte = [&](std::size_t index, juce::uint8 byte)
    {
        auto block = valid;
        static_cast<juce::uint8*>(block.getData())[index] = byte;
        return block;
    };
    // Changes only the claimed length at bytes 4 to 7; the block keeps its real size. 0xFFFFFFF0
    // is -16 when read as a signed int.
    const auto withLength = [&](juce::uint32 length)
    {
        auto block = valid;
        std::memcpy(static_cast<char*>(block.getData()) + 4, &length, 4);
        return block;
    };
    const auto truncated = [&](std::size_t size) { return juce::MemoryBlock(valid.getData(), size); };

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
        // Lets a case pass a size that disagrees with its block: for 0 and -5 the data is valid
        // and the size alone must cause the refusal.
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
        // Comparing the saved bytes also catches a change that moves no parameter, such as a
        // replaced root tag or an extra child.
        EXPECT_EQ(saveState(plugin), before) << c.name;
    }

    plugin.setStateInformation(nullptr, 100);
    EXPECT_EQ(saveState(plugin), before) << "null data";
}

TEST_F(StateTest, AcceptsTheRootTagInAnyLetterCase)
{
    restoreXml(stateXml("<PARAM id=\"p0\" value=\"0.3\"/>", "zuvavidizostate"));

    EXPECT_FLOAT_EQ(value("p0"), 0.3f);
    // The restored tree keeps the tag it came with, so the next save writes the lower-case one.
    EXPECT_NE(xmlTextOf(saveState(plugin)).find("<zuvavidizostate>"), std::string::npos);
}

TEST_F(StateTest, RestoredValuesAreClampedSnappedOrZero)
{
    // Text that is no number gives 0, neither the default nor the earlier value. 0.4567 lands on
    // 0.457, the same grid as for typed text.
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

    // Each case starts at 0.6, which is none of the expected results, so a restore that did
    // nothing would fail.
    for (const auto& c : cases)
    {
        set("p3", 0.6f);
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
    // The save has to write the clamped value in place of the text it was given; the second
    // plug-in then shows that this value restores to 1 and saves to the same bytes.
    EXPECT_EQ(xmlTextOf(saved).find("4294967296"), std::string::npos) << xmlTextOf(saved);

    ZuvavidizoPlugin other;
    other.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ(other.parameterState.getRawParameterValue("p3")->load(), 1.0f);
    EXPECT_EQ(saveState(other), saved);
}

TEST_F(StateTest, AStateWithOnlyToneLeavesTheOthersAlone)
{
    // One value for each parameter after the first, which is why the index is k - 1. All differ
    // from the defaults, so a restore that reset the unnamed parameters would be noticed.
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
    // The state names p0 alone, so p3 stays at 0.2 here, and the save has to add an element for
    // it. Otherwise the second plug-in would show the default of 0.7.
    restoreXml(stateXml("<PARAM id=\"p0\" value=\"0.75\"/>"));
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

    // p0 took 0.1 and then 0.2; p1 still has the value set before, because no child carries its
    // exact ID.
    EXPECT_FLOAT_EQ(value("p0"), 0.2f);
    EXPECT_FLOAT_EQ(value("p1"), 0.9f);
    EXPECT_FLOAT_EQ(value("p2"), 0.5f);
}

TEST_F(StateTest, UnknownChildrenSurviveTheNextSave)
{
    // Covers both kinds of foreign content: an extra attribute on a known parameter and a whole
    // unknown element. Changing p0 afterwards makes the save update the very element that holds
    // the extra attribute.
    restoreXml(stateXml("<PARAM id=\"p0\" value=\"0.3\" note=\"kept\"/><EXTRA id=\"zz\" colour=\"teal\"/>"));
    set("p0", 0.4f);

    const auto text = xmlTextOf(saveState(plugin));

    EXPECT_NE(text.find("<EXTRA id=\"zz\" colour=\"teal\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("note=\"kept\""), std::string::npos) << text;
    EXPECT_FLOAT_EQ(value("p0"), 0.4f);
}

TEST_F(StateTest, HostileDocumentsChangeNothingAndEndQuickly)
{
    // Regression: deep nesting overflowed the XML parser's stack, and declared entities were
    // expanded without limit.
    set("p0", 0.3f);
    const auto before = saveState(plugin);

    // The tags are never closed. The guard has to refuse them by counting, before a parser that
    // recurses into each level sees them.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";

    // Each entity repeats the one before ten times: a is 10 characters, b is 100, and h comes to
    // 100 million from a document of well under a kilobyte.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE ZuvavidizoState ["
                               "<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                               "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
                               "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
                               "<ZuvavidizoState><PARAM id=\"p9\" value=\"&h;\"/></ZuvavidizoState>";

    // Where a document names p0 it offers a value other than 0.3, so applying any of it would
    // show. The huge attribute is 4 MiB on an element that names no parameter, so p0 stays put
    // whether or not the document is taken.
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
        // The five seconds are a wide bound meant for runaway work, not a measure of speed. The
        // clock also covers the check of p0, which costs next to nothing.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        restoreXml(c.xml);

        EXPECT_FLOAT_EQ(value("p0"), 0.3f) << c.name;
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 5000.0) << c.name;
        // Puts the first state back, so that anything a case left in the tree, such as an unknown
        // element, does not reach the next one.
        restore(before);
    }
}
} // namespace quillwave
