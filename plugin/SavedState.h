#pragma once

// Everything that writes, reads, checks and repairs a saved state. The block is JUCE's framing
// of the parameters' XML text (AudioProcessor::copyXmlToBinary): a magic number, the text's
// length, the text and a zero byte, all of it before the host's own trailer.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace quillwave
{

// The first four bytes of a saved state, little-endian: what JUCE's framing starts with.
inline constexpr std::uint32_t stateBlockMagic = 0x21324356;

// The parameters' state as a saved-state block.
void writeState(juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& block);

// Restores the parameters from a saved-state block: checked (below) before JUCE parses it and
// again once parsed, then repaired. A block that is refused changes nothing. The repairs:
// - A parameter that the state does not name keeps its current value. JUCE would append an
//   empty node for it and so reset it to its default; appending the node with the current value
//   keeps the value now and saves it with the next state.
// - JUCE would read each parameter's saved text with its own number reader, which overflows an
//   int on a long exponent (undefined behaviour), once on restore and again at every save. The
//   values are read here instead and handed over as numbers. The text "nan" reads as a number,
//   and a NaN parameter value would stick in the engine's smoothing for good, so it counts as no
//   number, i.e. 0.
void restoreState(juce::AudioProcessorValueTreeState& parameters, const void* block, int sizeInBytes);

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
