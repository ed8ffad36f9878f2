// Rendering cost at 48 kHz in 512-sample blocks, through the processor and through the engine
// alone. Reports the CPU time per stereo frame (time_per_frame, "n" meaning nanoseconds) and
// the real-time factor (seconds of audio rendered per second of CPU).
#include "SynthEngine.h"
#include "ZuvavidizoPlugin.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int heldNotes[] = { 48, 55, 60, 64, 67, 71, 74, 79 };

void report(benchmark::State& state, double framesPerIteration)
{
    const double frames = framesPerIteration * double(state.iterations());
    state.counters["time_per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(frames / sampleRate, benchmark::Counter::kIsRate);
}

void processBlock(benchmark::State& state)
{
    const bool withNotes = state.range(0) != 0;
    quillwave::ZuvavidizoPlugin plugin;
    plugin.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    if (withNotes)
        for (const int note : heldNotes)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 0);

    for (auto _ : state)
    {
        plugin.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    report(state, blockSize);
}

void engineAlone(benchmark::State& state)
{
    const bool withNotes = state.range(0) != 0;
    quillwave::SynthEngine engine;
    engine.prepare(sampleRate);

    if (withNotes)
        for (const int note : heldNotes)
        {
            const std::uint8_t noteOn[] = { 0x90, std::uint8_t(note), 100 };
            engine.handleMidiEvent(noteOn, 3);
        }

    const juce::ScopedNoDenormals noDenormals;
    float out[2 * blockSize];

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto frame = engine.renderFrame();
            out[2 * i] = frame.left;
            out[2 * i + 1] = frame.right;
        }
        benchmark::DoNotOptimize(out);
    }

    report(state, blockSize);
}
} // namespace

BENCHMARK(processBlock)->ArgName("eight_notes")->Arg(1)->Arg(0);
BENCHMARK(engineAlone)->ArgName("eight_notes")->Arg(1)->Arg(0);

BENCHMARK_MAIN();
