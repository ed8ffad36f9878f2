#include "ClapState.h"

#include <array>
#include <cstring>
#include <string_view>

namespace quillwave::clap::ClapState
{
namespace
{
    // What JUCE's VST3 wrapper writes after the block: a zero word, the private data, its size
    // (64 bits, little-endian) and this name.
    constexpr std::string_view trailerName = "JUCEPrivateData";
    constexpr std::size_t sizeWord = sizeof(std::uint64_t);

    std::uint64_t littleEndianWordAt(const std::vector<std::uint8_t>& bytes, std::size_t at)
    {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < sizeWord; ++i)
            word |= std::uint64_t(bytes[at + i]) << (8 * i);
        return word;
    }
} // namespace

bool write(const clap_ostream_t& stream, const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t done = 0; done < bytes.size();)
    {
        const auto written = stream.write(&stream, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += std::size_t(written);
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> readAll(const clap_istream_t& stream, std::size_t maxBytes)
{
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 4096> chunk {};

    for (;;)
    {
        const auto read = stream.read(&stream, chunk.data(), chunk.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            return bytes;
        if (std::size_t(read) > chunk.size() || bytes.size() + std::size_t(read) > maxBytes)
            return std::nullopt;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + read);
    }
}

std::size_t blockSizeIn(const std::vector<std::uint8_t>& state)
{
    const auto size = state.size();
    if (size < trailerName.size() + 2 * sizeWord)
        return size;

    const auto nameAt = size - trailerName.size();
    if (std::memcmp(state.data() + nameAt, trailerName.data(), trailerName.size()) != 0)
        return size;

    // The private data and the zero word before it must fit before the size word.
    const auto privateSize = littleEndianWordAt(state, nameAt - sizeWord);
    const auto room = nameAt - sizeWord;
    if (privateSize > room - sizeWord)
        return size;

    return std::size_t(room - privateSize - sizeWord);
}

} // namespace quillwave::clap::ClapState
