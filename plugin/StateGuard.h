#pragma once

#include <juce_core/juce_core.h>

namespace quillwave
{

// JUCE's text and XML handling trusts its input in ways that a damaged or hostile saved state
// can exploit: its UTF-8 decoder steps over the end of text whose multi-byte sequences are cut
// short or malformed; its XML parser descends one stack frame pair per element level, expands
// entities declared in a document type definition recursively and without a limit, and loops
// forever on a processing instruction followed by text inside an element. Saved states are
// valid UTF-8, two levels deep, and have no entities and no processing instruction but the XML
// declaration, so a block whose XML text breaks any of that is refused before it reaches JUCE.
// Anything not framed like a saved state is passed on unexamined (JUCE refuses it before
// decoding).
inline constexpr int maxStateNesting = 256;

bool isSafeToParse(const void* stateBlock, int sizeInBytes);

// XML allows an attribute name once per element; JUCE's parser keeps repeats, reads the first
// and writes the last, so a state with a repeated attribute would restore one value and save
// another. Such a document is not well-formed and is refused like any other.
bool hasRepeatedAttributes(const juce::XmlElement& element);

} // namespace quillwave
