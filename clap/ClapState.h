#pragma once

#include "clap/stream.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quillwave::clap
{

// The saved state through CLAP's streams. A CLAP state is the processor's own block, without
// the private trailer of a VST3 component state (presets/ComponentState.h), which a load takes
// off, so that states move between the formats.
namespace ClapState
{
    // Writes every byte, going on after short writes; false if the stream fails.
    bool write(const clap_ostream_t& stream, const std::vector<std::uint8_t>& bytes);

    // Reads to the end of the stream, at most maxBytes; nothing if the stream fails or holds more.
    std::optional<std::vector<std::uint8_t>> readAll(const clap_istream_t& stream, std::size_t maxBytes);
} // namespace ClapState

} // namespace quillwave::clap
