#include "ComponentState.h"

#include <cstring>
#include <string_view>

namespace quillwave::presets::ComponentState
{
namespace
{
    // What JUCE's VST3 wrapper writes after the block: a zero word, the private data, its size
    // (64 bits, little-endian) and this name.
    constexpr std::string_view trailerName = "JUCEPrivateData";
    constexpr std::size_t sizeWord = sizeof(std::uint64_t);

    std::uint64_t littleEndianWordAt(const std::uint8_t* bytes)
    {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < sizeWord; ++i)
            word |= std::uint64_t(bytes[i]) << (8 * i);
        return word;
    }
} // namespace

std::size_t blockSizeIn(const std::uint8_t* state, std::size_t size)
{
    if (size < trailerName.size() + 2 * sizeWord)
        return size;

    const auto nameAt = size - trailerName.size();
    if (std::memcmp(state + nameAt, trailerName.data(), trailerName.size()) != 0)
        return size;

    // The private data and the zero word before it must fit before the size word.
    const auto privateSize = littleEndianWordAt(state + nameAt - sizeWord);
    const auto room = nameAt - sizeWord;
    if (privateSize > room - sizeWord)
        return size;

    return std::size_t(room - privateSize - sizeWord);
}

} // namespace quillwave::presets::ComponentState
