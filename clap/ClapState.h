#pragma once

#include "clap/stream.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quillwave::clap
{

// The saved state through CLAP's streams. A CLAP state is the processor's own block; a VST3
// component state is that block followed by JUCE's private trailer (for the VST3 bypass), which
// a CLAP state leaves out and a load takes off, so that states move between the formats.
namespace ClapState
{
    // Writes every byte, going on after short writes; false if the stream fails.
    bool write(const clap_ostream_t& stream, const std::vector<std::uint8_t>& bytes);

    // Reads to the end of the stream, at most maxBytes; nothing if the stream fails or holds more.
    std::optional<std::vector<std::uint8_t>> readAll(const clap_istream_t& stream, std::size_t maxBytes);

    // The processor's block in a CLAP or a VST3 component state: the bytes before a well-formed
    // private trailer, or all of them.
    std::size_t blockSizeIn(const std::vector<std::uint8_t>& state);
} // namespace ClapState

} // namespace quillwave::clap
