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

// The bytes before the XML text: the magic number and the text's length, four bytes each.
inline constexpr int stateHeaderSize = 8;
static_assert(stateHeaderSize == sizeof(stateBlockMagic) + sizeof(std::int32_t));

// The root element of a saved state's XML: the parameter tree's type. Hosts keep it in their
// projects, so it never changes.
inline constexpr const char* stateRootTag = "ZuvavidizoState";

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

// A saved state is XML that JUCE's parser may safely read (XmlGuard.h) with no more elements
// than this, and no repeated attribute: JUCE keeps a repeated attribute, restoring the first
// copy and saving the last.
inline constexpr int maxStateElements = 256;

// Checks the XML text of a block framed like a saved state; blocks framed otherwise are passed
// on unexamined (JUCE refuses them before decoding).
bool isSafeToParse(const void* stateBlock, int sizeInBytes);

// Checks a parsed document, as it is about to become the state: no repeated attribute, and no
// more elements than a saved state may hold (so that its next save restores again).
bool isAcceptableState(const juce::XmlElement& document);

// The saved state as text, the form in which the LV2 client and the app's settings keep it:
// JUCE's MemoryBlock::toBase64Encoding, i.e. the block's size in decimal, a dot, then the bytes
// in JUCE's own base-64 digits. JUCE's decoder makes a block of the size written before the dot
// whatever follows it: a negative size asks for exabytes (an allocation failure that ends the
// process) and a large one for gigabytes of zeros. So the text is decoded only when its size is
// a plain decimal number that the digits after the dot can fill.
bool isDecodableStateText(juce::StringRef text);

} // namespace quillwave
