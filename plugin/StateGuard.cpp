/*
 * Examines a framed state block's XML text before it is parsed, and a parsed document for repeated
 * attributes. The text must first pass as UTF-8; then a single pass jumps from one '<' to the
 * next, sorts the markup by its first characters and keeps a running depth of open elements.
 * Entity declarations, processing instructions inside an element and nesting beyond
 * maxStateNesting refuse the text. Nothing is built or changed, so both checks can be run in
 * isolation.
 */
#include "StateGuard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

namespace quillwave
{
namespace
{
    // With ignoreCase the prefix must be given in upper case, since only the text's letters are
    // folded. `at` is a copy, so the caller's position does not move.
    bool startsWith(const char* at, const char* end, const char* prefix, bool ignoreCase = false)
    {
        for (; *prefix != 0; ++at, ++prefix)
        {
            if (at == end)
                return false;

            const char c = ignoreCase && *at >= 'a' && *at <= 'z' ? char(*at - 'a' + 'A') : *at;
            if (c != *prefix)
                return false;
        }

        return true;
    }

    // The position just after the first occurrence of the terminator, or the end.
    const char* skipPast(const char* at, const char* end, const char* terminator)
    {
        const auto length = std::strlen(terminator);
        const auto* found = std::search(at, end, terminator, terminator + length);
        return found == end ? end : found + length;
    }

    // Reads a tag from just after its '<' to just after its '>', honouring quoted attribute
    // values; tells whether it closed itself with "/>".
    const char* skipTag(const char* at, const char* end, bool& selfClosing)
    {
        // `quote` holds the mark that opened the current value, so the inner '>' of `<a b=">">`
        // does not end the tag, and an apostrophe between double quotes does not end the value.
        char quote = 0;
        char previous = 0;

        for (; at != end; previous = *at, ++at)
        {
            if (quote != 0)
            {
                if (*at == quote)
                    quote = 0;
            }
            else if (*at == '"' || *at == '\'')
            {
                quote = *at;
            }
            else if (*at == '>')
            {
                selfClosing = previous == '/';
                return at + 1;
            }
        }

        // A tag cut off by the end of the text counts as left open.
        selfClosing = false;
        return end;
    }

    // Whether the text, up to its end or its first zero byte, is well-formed UTF-8: every
    // multi-byte sequence complete, with a valid lead byte and continuation bytes only.
    bool isValidUtf8(const char* at, const char* end)
    {
        while (at != end && *at != 0)
        {
            const auto lead = static_cast<unsigned char>(*at++);
            // The lead byte tells how many bytes must follow: 0xC3 asks for one, 0xE2 for two. -1
            // marks a byte that cannot start a character.
            const int continuations = lead < 0x80 ? 0 : lead < 0xC2 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1;

            // Tested before the loop below, which reads its bytes without looking for the end.
            if (continuations < 0 || end - at < continuations)
                return false;

            for (int i = 0; i < continuations; ++i)
                if ((static_cast<unsigned char>(*at++) & 0xC0) != 0x80)
                    return false;
        }

        return true;
    }

    bool isSafeXmlText(const char* at, const char* end)
    {
        // In valid UTF-8 no byte of a multi-byte character equals '<' or '>', so the scan below
        // can go byte by byte.
        if (! isValidUtf8(at, end))
            return false;

        int depth = 0;

        while (at != end)
        {
            if (*at != '<')
            {
                ++at;
                continue;
            }

            ++at;

            // The longer forms starting with "!" have to be tried before the plain "!" branch,
            // which would otherwise take them.
            if (startsWith(at, end, "!--"))
            {
                at = skipPast(at, end, "-->");
            }
            else if (startsWith(at, end, "![CDATA["))
            {
                at = skipPast(at, end, "]]>");
            }
            else if (startsWith(at, end, "!ENTITY", true))
            {
                // An entity can expand into markup that this scan would not see, so one
                // declaration refuses the whole text.
                return false;
            }
            else if (startsWith(at, end, "!DOCTYPE", true))
            {
                at += 8; // its internal subset, if any, is read as markup like the rest
            }
            else if (startsWith(at, end, "?"))
            {
                if (depth > 0)
                    return false; // inside an element, where JUCE's parser can loop forever on it

                // Stops on the '>' itself, which the next turn passes over as ordinary text.
                at = std::find(at, end, '>');
            }
            else if (startsWith(at, end, "!"))
            {
                at = std::find(at, end, '>');
            }
            else if (startsWith(at, end, "/"))
            {
                --depth;
                at = std::find(at, end, '>');
            }
            else
            {
                bool selfClosing = false;
                at = skipTag(at, end, selfClosing);

                // Only a tag left open adds a level: `<a><b/>` brings the depth to 1, not 2.
                if (! selfClosing && ++depth > maxStateNesting)
                    return false;
            }
        }

        return true;
    }
} // namespace

bool isSafeToParse(const void* stateBlock, int sizeInBytes)
{
    // True here means that there is no text to examine, not that some was examined.
    if (stateBlock == nullptr || sizeInBytes <= 8)
        return true;

    const auto* bytes = static_cast<const std::uint8_t*>(stateBlock);
    const std::uint32_t magic = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
    // Read as signed, so a length with its top bit set comes out negative and is caught below
    // together with zero.
    const auto length = static_cast<std::int32_t>(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (std::uint32_t(bytes[7]) << 24));

    if (magic != 0x21324356 || length <= 0)
        return true;

    const auto* text = reinterpret_cast<const char*>(bytes + 8);
    return isSafeXmlText(text, text + std::min(length, sizeInBytes - 8));
}

bool hasRepeatedAttributes(const juce::XmlElement& element)
{
    std::set<juce::String> names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! names.insert(element.getAttributeName(i)).second)
            return true;

    for (const auto* child : element.getChildIterator())
        if (hasRepeatedAttributes(*child))
            return true;

    return false;
}

} // namespace quillwave
