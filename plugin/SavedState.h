#pragma once

#include <juce_core/juce_core.h>

namespace quillwave
{

// JUCE's text and XML handling trusts its input in ways that a damaged or hostile saved state
// can exploit: its UTF-8 decoder steps over the end of text whose multi-byte sequences are cut
// short or malformed; its XML parser spends a few hundred bytes of stack per element level,
// expands entities declared in a document type definition recursively and without a limit, and
// loops forever on a processing instruction followed by text inside an element; and it keeps a
// repeated attribute, restoring the first copy and saving the last. A saved state is valid
// UTF-8 with a handful of elements, no entities, no processing instruction but the XML
// declaration and no repeated attribute, so anything else is refused before it reaches JUCE.
inline constexpr int maxStateElements = 256;

// Checks the XML text of a block framed like a saved state; blocks framed otherwise are passed
// on unexamined (JUCE refuses them before decoding).
bool isSafeToParse(const void* stateBlock, int sizeInBytes);

// Checks a parsed document, as it is about to become the state: no repeated attribute, and no
// more elements than a saved state may hold (so that its next save restores again).
bool isAcceptableState(const juce::XmlElement& document);

} // namespace quillwave
