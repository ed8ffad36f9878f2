// Restoring a saved state from arbitrary bytes: never crashes, leaks or hangs; afterwards every
// parameter is unchanged or a grid value in 0..1, and the processor still saves a block that
// restores to the same values and bytes.
#include "FuzzSupport.h"
#include "ZuvavidizoPlugin.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
using quillwave::fuzzing::check;
using quillwave::fuzzing::onTheGrid;

juce::MemoryBlock save(juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quillwave::fuzzing::startJuce();
    using quillwave::parameterTable;

    quillwave::ZuvavidizoPlugin plugin;
    float before[parameterTable.size()];

    for (std::size_t k = 0; k < parameterTable.size(); ++k)
    {
        plugin.parameterState.getParameter(parameterTable[k].id)->setValueNotifyingHost(0.1f + 0.13f * float(k));
        before[k] = plugin.rawParameterValues[k]->load();
    }

    plugin.setStateInformation(data, int(std::min<std::size_t>(size, 1u << 30)));

    for (std::size_t k = 0; k < parameterTable.size(); ++k)
    {
        const float value = plugin.rawParameterValues[k]->load();
        check(value == before[k] || onTheGrid(value), "a parameter left the grid");
    }

    const auto saved = save(plugin);
    check(saved.getSize() > 9, "the processor saved nothing");

    quillwave::ZuvavidizoPlugin restored;
    restored.setStateInformation(saved.getData(), int(saved.getSize()));

    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        check(restored.rawParameterValues[k]->load() == plugin.rawParameterValues[k]->load(), "a saved value did not restore");

    check(save(restored) == saved, "save, restore, save changed the bytes");
    return 0;
}
