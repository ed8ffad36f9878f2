// Arbitrary MIDI bytes at arbitrary sample positions, with arbitrary parameter values, sample
// rates and block sizes, into processBlock: every output sample is finite, bounded and within
// 1e-6 of what the reference renderer makes of the same input, and the call allocates nothing.
#include "FuzzSupport.h"
#include "ReferenceProcessor.h"
#include "ZuvavidizoPlugin.h"

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
using quillwave::fuzzing::check;

// Watched on the thread that runs the block: a thread of JUCE's starting meanwhile allocates in
// its start-up (regression: counted as the block's, it failed the target at random).
thread_local bool watching = false;
std::atomic<long> allocations { 0 };

void onMalloc(const volatile void*, std::size_t)
{
    if (watching)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

void onFree(const volatile void*) {}

// Reads the input front to back; zeros once it is used up.
struct Input
{
    const std::uint8_t* data;
    std::size_t size;

    std::uint8_t byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }

    int twoBytes() { return (int(byte()) << 8) | byte(); }
};

// Eight slots of at most one voice and one fading residual each; see the long-run test.
constexpr float outputBound = 6.96f;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quillwave::fuzzing::startJuce();
    static const int hooks = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    static_cast<void>(hooks);

    Input in { data, size };
    const double rate = 8000.0 + double(in.twoBytes()) / 65535.0 * (384000.0 - 8000.0);
    const int blockSize = in.twoBytes() % 2049;
    const int numBlocks = 1 + in.byte() % 8;

    quillwave::ZuvavidizoPlugin plugin, reference;
    plugin.prepareToPlay(rate, blockSize);
    reference.prepareToPlay(rate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize), expected(2, blockSize);
    juce::MidiBuffer midi, referenceMidi;
    midi.ensureSize(4096);
    referenceMidi.ensureSize(4096);

    for (int block = 0; block < numBlocks; ++block)
    {
        for (std::size_t k = 0; k < quillwave::parameterTable.size(); ++k)
        {
            const float value = float(in.byte()) / 255.0f;
            plugin.parameterState.getParameter(quillwave::parameterTable[k].id)->setValueNotifyingHost(value);
            reference.parameterState.getParameter(quillwave::parameterTable[k].id)->setValueNotifyingHost(value);
        }

        midi.clear();
        const int numEvents = in.byte() % 64;
        for (int e = 0; e < numEvents; ++e)
        {
            const int position = in.twoBytes() - 64; // a few before the block, some past its end
            std::uint8_t bytes[4];
            const int length = 1 + in.byte() % 4;
            for (int b = 0; b < length; ++b)
                bytes[b] = in.byte();
            midi.addEvent(bytes, length, position % (blockSize + 64));
        }

        referenceMidi.clear();
        for (const auto event : midi) // positions before the block included
            referenceMidi.addEvent(event.data, event.numBytes, event.samplePosition);
        quillwave::reference::processBlock(reference, expected, referenceMidi);

        watching = true;
        plugin.processBlock(buffer, midi);
        watching = false;

        check(allocations.load() == 0, "processBlock allocated");
        check(midi.isEmpty(), "processBlock left MIDI in the buffer");

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float s = buffer.getSample(ch, i);
                check(std::isfinite(s), "an output sample is not finite");
                check(std::abs(s) <= outputBound, "an output sample is out of bounds");
                check(std::abs(double(s) - double(expected.getSample(ch, i))) <= 1e-6, "an output sample differs from the reference");
            }
    }

    return 0;
}
