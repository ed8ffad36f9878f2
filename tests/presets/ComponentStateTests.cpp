// Finding the processor's block in a VST3 component state, before the trailer JUCE's wrapper
// appends: a preset's or a host's state loaded through CLAP or made into an LV2 preset must lose
// the trailer, and a state that only looks as if it had one must be kept whole.
#include "ComponentState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillwave::presets
{
namespace
{
    using namespace std::string_literals;

    const auto block = "VC2!\x05\0\0\0<a/>\0"s; // stands for the processor's block: its length is what matters
    constexpr auto whole = std::string::npos;

    // What JUCE's wrapper writes after the block: a zero word, the private data, the size it
    // gives for that data, and the name.
    std::string trailer(const std::string& privateData, std::uint64_t givenSize)
    {
        std::string bytes(8, '\0');
        bytes += privateData;
        for (int i = 0; i < 8; ++i)
            bytes += char(givenSize >> (8 * i));
        return bytes + "JUCEPrivateData";
    }

    std::string trailer(const std::string& privateData) { return trailer(privateData, privateData.size()); }

    std::size_t blockSizeOf(const std::string& state)
    {
        const std::vector<std::uint8_t> exact(state.begin(), state.end());
        return ComponentState::blockSizeIn(exact.data(), exact.size());
    }
} // namespace

TEST(ComponentState, FindsTheBlockBeforeAWellFormedTrailerOnly)
{
    const auto privateData = "\0\x01\x01"s + "Bypass\0\x01\x01\x03"s;
    const struct
    {
        const char* name;
        std::string state;
        std::size_t blockSize; // whole: the state has no trailer to take off
    } cases[] = {
        { "block and trailer", block + trailer(privateData), block.size() },
        { "trailer with no private data", block + trailer(""), block.size() },
        { "trailer alone", trailer(privateData), 0 },
        { "block alone", block, whole },
        { "nothing", "", whole },
        { "the name alone", "JUCEPrivateData", whole },
        { "name and size word, no zero word", std::string(8, '\0') + "JUCEPrivateData", whole },
        { "private data larger than the state", block + trailer(privateData, 1ull << 40), whole },
        { "private data one byte too large", trailer(privateData, privateData.size() + 1), whole },
        { "size word near 2^64", block + trailer(privateData, ~0ull - 7), whole },
        { "name in lower case", block + std::string(16, '\0') + "juceprivatedata", whole },
    };
    for (const auto& [name, state, blockSize] : cases)
        EXPECT_EQ(blockSizeOf(state), blockSize == whole ? state.size() : blockSize) << name;
}

} // namespace quillwave::presets
