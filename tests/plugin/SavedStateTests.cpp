/*
 * Tests the checks that stand around JUCE's XML parser and its Base64 decoder. isSafeToParse looks
 * at the raw block before parsing, isAcceptableState at the parsed tree, and isDecodableStateText
 * at Base64 text before it is decoded. Most cases sit right at a limit or differ from a valid
 * input in one detail, so that the reason for a refusal is clear.
 */
#include "SavedState.h"
#include "StateBlock.h"

#include <gtest/gtest.h>

#include <string>

namespace quillwave
{
namespace
{
    using testing::stateBlock;

    // Gives exactly depth elements, each inside the one before: nested(2) is "<a><a></a></a>". The
    // depth is therefore also the element count that the limit applies to.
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

    // Frames the text with a valid header first, since a block without one is not examined.
    bool safe(const std::string& xml)
    {
        const auto block = stateBlock(xml);
        return isSafeToParse(block.getData(), int(block.getSize()));
    }
} // namespace

TEST(StateGuard, PassesOrdinaryStatesAndRefusesWhatJuceWouldMishandle)
{
    // One less than the limit, because the enclosing <r> counts as an element as well.
    std::string siblings;
    for (int i = 0; i < maxStateElements - 1; ++i)
        siblings += "<a/>";

    const struct
    {
        const char* name;
        // A std::string and not a char pointer, because two cases contain a zero byte. They are
        // built with an explicit length, as in 6 for "<r/>", the zero and 0xFF; without it the
        // text would end at the zero.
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
    // The result is dereferenced without a check, so it works only for text that JUCE can parse.
    // JUCE does parse repeated attributes, which is why they have to be caught in the tree.
    const auto parsed = [](const std::string& xml) { return juce::parseXML(juce::String(xml)); };

    EXPECT_TRUE(isAcceptableState(*parsed("<r><a x=\"1\" y=\"2\"/><a x=\"3\"/></r>")));
    EXPECT_FALSE(isAcceptableState(*parsed("<r><a x=\"1\" x=\"2\"/></r>")));
    EXPECT_FALSE(isAcceptableState(*parsed("<r x=\"1\" x=\"1\"/>")));
    EXPECT_TRUE(isAcceptableState(*parsed(nested(maxStateElements))));

    // The tree is full but acceptable until one child is added, which shows that the limit itself
    // still passes and one more does not.
    auto full = parsed(nested(maxStateElements));
    full->createNewChildElement("PARAM"); // as a restore appends for parameters the state omits
    EXPECT_FALSE(isAcceptableState(*full));
}

TEST(StateGuard, LeavesBlocksThatAreNotFramedLikeAStateToTheParser)
{
    // Passing only the header's size leaves no text to examine, although the header announces
    // some.
    const auto headerOnly = stateBlock("x"); // its header claims one byte of text
    EXPECT_TRUE(isSafeToParse(headerOnly.getData(), stateHeaderSize));
    EXPECT_TRUE(isSafeToParse(nullptr, 100));

    // True means here that the parser is left to reject the block by its magic number. The same
    // text behind an intact header is refused below.
    auto wrongMagic = stateBlock(nested(1000));
    wrongMagic[0] = 0;
    EXPECT_TRUE(isSafeToParse(wrongMagic.getData(), int(wrongMagic.getSize())));

    // The length field may claim more than the block holds: only what is there is read.
    auto overlong = stateBlock(nested(1000));
    // Byte 6 is the third byte of the little-endian length field. The text has 1000 * 7 = 7000
    // bytes, and this adds 0x7F0000, so the field claims about 8.3 million.
    overlong[6] = 0x7F;
    EXPECT_FALSE(isSafeToParse(overlong.getData(), int(overlong.getSize())));
    // Each opening tag takes 3 bytes, so this size ends the text right after the last element that
    // is allowed.
    EXPECT_TRUE(isSafeToParse(overlong.getData(), stateHeaderSize + 3 * maxStateElements));
}

} // namespace quillwave

namespace quillwave
{

TEST(StateText, DecodesWhatJuceWritesAndNoSizeTheDigitsCannotFill)
{
    // Covers the empty block, the sizes around a group of three bytes, where the number of digits
    // per byte changes, and the 282 bytes of a fresh state.
    for (const auto size : { 0, 1, 2, 3, 282, 4000 })
    {
        juce::MemoryBlock block(std::size_t(size), true);
        EXPECT_TRUE(isDecodableStateText(block.toBase64Encoding())) << size;
    }

    // A digit carries 6 bits: "4.AAAAA" has 30, but 4 bytes need 32. In "+1.AA" and " 1.AA" the
    // digits would be enough for one byte, so it is the form of the size that is refused.
    // 4294967297 would wrap to 1 in 32 bits and then look valid.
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

} // namespace quillwave
