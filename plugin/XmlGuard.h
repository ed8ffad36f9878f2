#pragma once

// JUCE's text and XML handling trusts its input in ways that damaged or hostile text can exploit:
// its UTF-8 decoder steps over the end of text whose multi-byte sequences are cut short or
// malformed; its XML parser spends a few hundred bytes of stack per element level, expands
// entities declared in a document type definition recursively and without a limit, and loops
// forever on a processing instruction followed by text inside an element. The XML that the
// plug-in and the app keep (saved states, the app's settings) is valid UTF-8 with a handful of
// elements, no entities and no processing instruction but the XML declaration, so anything else
// is refused before it reaches JUCE's parser.

namespace quillwave
{

// Whether text (up to `end` or its first zero byte) is safe to hand to JUCE's XML parser: valid
// UTF-8, no entity declaration, no processing instruction after the first element starts, and no
// more than `maxElements` places where an element may start (which bounds the nesting as well).
bool isSafeToParseAsXml(const char* text, const char* end, int maxElements);

} // namespace quillwave
