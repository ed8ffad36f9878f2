// Loading a CLAP state from arbitrary bytes, through a stream that hands them over in pieces of
// sizes the input chooses (a host's stream may return fewer bytes than asked): never crashes,
// leaks or hangs; afterwards every parameter is unchanged or a grid value in 0..1, and the state
// saved through a CLAP stream loads back to the same values and bytes.
#include "ClapState.h"
#include "ComponentState.h"
#include "FuzzSupport.h"
#include "ZuvavidizoPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using quillwave::fuzzing::check;
using quillwave::fuzzing::onTheGrid;

// The input's first byte gives the largest piece a read returns (1 to 256 bytes, or 0: as
// asked); 255 makes the stream fail once the rest is read.
struct PiecewiseStream
{
    const std::uint8_t* data;
    std::size_t size, position = 0;
    std::size_t piece;
    bool failsAtEnd;

    clap_istream_t stream { this,
                            [](const clap_istream_t* s, void* buffer, std::uint64_t wanted) -> std::int64_t
                            {
                                auto& self = *static_cast<PiecewiseStream*>(s->ctx);
                                auto count = std::min<std::uint64_t>(wanted, self.size - self.position);
                                if (self.piece > 0)
                                    count = std::min<std::uint64_t>(count, self.piece);
                                if (count == 0 && self.failsAtEnd)
                                    return -1;
                                std::memcpy(buffer, self.data + self.position, count);
                                self.position += count;
                                return std::int64_t(count);
                            } };
};

// What the CLAP wrapper does with a state: read it all, take off a VST3 trailer, restore.
bool load(quillwave::ZuvavidizoPlugin& plugin, const clap_istream_t& stream)
{
    const auto bytes = quillwave::clap::ClapState::readAll(stream, 1 << 20);
    if (! bytes.has_value())
        return false;
    const auto size = quillwave::presets::ComponentState::blockSizeIn(bytes->data(), bytes->size());
    check(size <= bytes->size(), "the block is longer than the state");
    if (size == 0)
        return false;
    plugin.setStateInformation(bytes->data(), int(size));
    return true;
}

std::vector<std::uint8_t> save(juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    std::vector<std::uint8_t> saved;
    clap_ostream_t stream { &saved,
                            [](const clap_ostream_t* s, const void* data, std::uint64_t size) -> std::int64_t
                            {
                                auto& out = *static_cast<std::vector<std::uint8_t>*>(s->ctx);
                                const auto count = std::min<std::uint64_t>(size, 7); // short writes
                                out.insert(out.end(), static_cast<const std::uint8_t*>(data),
                                           static_cast<const std::uint8_t*>(data) + count);
                                return std::int64_t(count);
                            } };
    const auto* bytes = static_cast<const std::uint8_t*>(block.getData());
    check(quillwave::clap::ClapState::write(stream, std::vector<std::uint8_t>(bytes, bytes + block.getSize())), "a save failed");
    check(saved.size() == block.getSize(), "a save lost bytes");
    return saved;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    quillwave::fuzzing::startJuce();
    using quillwave::parameterTable;

    quillwave::ZuvavidizoPlugin plugin;
    float before[parameterTable.size()];
    for (std::size_t k = 0; k < parameterTable.size(); ++k)
    {
        plugin.parameterState.getParameter(parameterTable[k].id)->setValueNotifyingHost(0.1f + 0.13f * float(k));
        before[k] = plugin.rawParameterValues[k]->load();
    }

    PiecewiseStream input { data + 1, size - 1, 0, data[0] == 255 ? 0u : std::size_t(data[0]), data[0] == 255 };
    load(plugin, input.stream);

    for (std::size_t k = 0; k < parameterTable.size(); ++k)
    {
        const float value = plugin.rawParameterValues[k]->load();
        check(value == before[k] || onTheGrid(value), "a parameter left the grid");
    }

    const auto saved = save(plugin);
    quillwave::ZuvavidizoPlugin restored;
    PiecewiseStream again { saved.data(), saved.size(), 0, 3, false };
    check(load(restored, again.stream), "a saved state did not load");
    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        check(restored.rawParameterValues[k]->load() == plugin.rawParameterValues[k]->load(), "a saved value did not restore");
    check(save(restored) == saved, "save, load, save changed the bytes");
    return 0;
}
