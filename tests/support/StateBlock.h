#pragma once

// A saved-state block around any text, as the processor frames its XML: the header (the magic
// number and the text's length, little-endian), the text and a zero byte. Tests build the blocks
// a host might hand back, well formed or not, with it.
#include "SavedState.h"

#include <juce_core/juce_core.h>

#include <string>

namespace quillwave::testing
{

inline juce::MemoryBlock stateBlock(const std::string& text)
{
    juce::MemoryOutputStream block;
    block.writeInt(int(stateBlockMagic));
    block.writeInt(int(text.size()));
    block.write(text.data(), text.size());
    block.writeByte(0);
    return block.getMemoryBlock();
}

} // namespace quillwave::testing
