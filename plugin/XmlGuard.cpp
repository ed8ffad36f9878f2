#include "XmlGuard.h"

#include <algorithm>

namespace quillwave
{
namespace
{
    // Whether the text, up to its end or its first zero byte, is well-formed UTF-8: every
    // multi-byte sequence complete, with a valid lead byte and continuation bytes only.
    bool isValidUtf8(const char* at, const char* end)
    {
        while (at != end && *at != 0)
        {
            const auto lead = static_cast<unsigned char>(*at++);
            const int continuations = lead < 0x80 ? 0 : lead < 0xC2 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1;

            if (continuations < 0 || end - at < continuations)
                return false;

            for (int i = 0; i < continuations; ++i)
                if ((static_cast<unsigned char>(*at++) & 0xC0) != 0x80)
                    return false;
        }

        return true;
    }

    bool declaresAnEntity(const char* at, const char* end)
    {
        const char declaration[] = "<!ENTITY";
        return std::search(at, end, declaration, declaration + 8,
                           [](char a, char b) { return (a >= 'a' && a <= 'z' ? char(a - 'a' + 'A') : a) == b; })
               != end;
    }

    // Every '<' that is not a closing tag, a comment, a declaration or a processing
    // instruction may start an element: the parser can nest no deeper than their number.
    int possibleElementStarts(const char* at, const char* end)
    {
        int count = 0;
        for (at = std::find(at, end, '<'); at != end; at = std::find(at + 1, end, '<'))
            if (at + 1 == end || (at[1] != '/' && at[1] != '!' && at[1] != '?'))
                ++count;
        return count;
    }

    // Whether "<?" appears anywhere after the start of the first element. (A well-formed
    // document has none there but in processing instructions: '<' never stands raw in text or
    // attribute values.)
    bool hasProcessingInstructionAfterTheProlog(const char* at, const char* end)
    {
        const char* firstElement = at;
        do
        {
            firstElement = std::find(firstElement, end, '<');
            if (firstElement != end)
                ++firstElement;
        } while (firstElement != end && (*firstElement == '?' || *firstElement == '!'));

        const char pi[] = { '<', '?' };
        return std::search(firstElement, end, pi, pi + 2) != end;
    }
} // namespace

bool isSafeToParseAsXml(const char* text, const char* end, int maxElements)
{
    return isValidUtf8(text, end) && ! declaresAnEntity(text, end) && ! hasProcessingInstructionAfterTheProlog(text, end)
           && possibleElementStarts(text, end) <= maxElements;
}

} // namespace quillwave
