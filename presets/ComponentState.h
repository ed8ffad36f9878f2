#pragma once

#include <cstddef>
#include <cstdint>

namespace quillwave::presets
{

// A VST3 component state of the plug-in: the processor's own saved-state block, followed by the
// private trailer JUCE's VST3 wrapper appends for the VST3 bypass parameter. A CLAP state and an
// LV2 state are the block alone; loading one of those, or a preset, takes the trailer off.
namespace ComponentState
{
    // The length of the processor's block at the start of a state: the bytes before a
    // well-formed trailer, or all of them.
    std::size_t blockSizeIn(const std::uint8_t* state, std::size_t size);
} // namespace ComponentState

} // namespace quillwave::presets
