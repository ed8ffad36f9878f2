// Rendering cost at 48 kHz in 512-sample blocks: the shipped renderer beside the reference
// model (the engine's first, scalar renderer), measured in the same run. Each case reports the
// CPU time per stereo frame (time_per_frame, "n" meaning nanoseconds) and the real-time factor
// (seconds of audio rendered per second of CPU); a table at the end gives the speed-up of each
// shipped row over its reference row. The cases in a host (HostBenchmarks.cpp) are the whole
// plug-in as hosts run it, compared with a peer synth instead.
#include "HostBenchmarks.h"
#include "Performance.h"
#include "ReferenceProcessor.h"
#include "ReferenceRenderer.h"
#include "SynthEngine.h"
#include "ZuvavidizoPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using quillwave::SynthEngine;
using quillwave::ZuvavidizoPlugin;
using quillwave::kernels::InstructionSet;

using quillwave::bench::blockSize;
using quillwave::bench::sampleRate;
constexpr int heldNotes[] = { 48, 55, 60, 64, 67, 71, 74, 79 };
constexpr const char* referenceRow = "reference";

enum class Renderer
{
    reference,
    shipped,
};

void report(benchmark::State& state, double framesPerIteration) { quillwave::bench::reportFrames(state, framesPerIteration); }

void noteOn(SynthEngine& engine, int note)
{
    const std::uint8_t bytes[] = { 0x90, std::uint8_t(note), 100 };
    engine.handleMidiEvent(bytes, 3);
}

void noteOff(SynthEngine& engine, int note)
{
    const std::uint8_t bytes[] = { 0x80, std::uint8_t(note), 0 };
    engine.handleMidiEvent(bytes, 3);
}

void renderBlock(SynthEngine& engine, Renderer renderer, float* left, float* right)
{
    if (renderer == Renderer::shipped)
    {
        engine.render(left, right, blockSize);
        return;
    }

    for (int i = 0; i < blockSize; ++i)
    {
        const auto frame = quillwave::reference::renderFrame(engine);
        left[i] = frame.left;
        right[i] = frame.right;
    }
}

void processBlock(ZuvavidizoPlugin& plugin, Renderer renderer, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (renderer == Renderer::shipped)
        plugin.processBlock(buffer, midi);
    else
        quillwave::reference::processBlock(plugin, buffer, midi);
}

// ---- The engine alone ---------------------------------------------------------------------------

// What the engine plays before the timed blocks start.
enum class Scene
{
    eightHeldNotes,
    silenceAfterANote,
};

void engineAlone(benchmark::State& state, Scene scene, Renderer renderer, InstructionSet set)
{
    if (! quillwave::kernels::isSupported(set))
    {
        state.SkipWithError("instruction set not supported here");
        return;
    }

    const juce::ScopedNoDenormals noDenormals;
    SynthEngine engine;
    engine.useInstructionSet(set);
    engine.prepare(sampleRate);
    float left[blockSize], right[blockSize];

    if (scene == Scene::eightHeldNotes)
    {
        for (const int note : heldNotes)
            noteOn(engine, note);
    }
    else
    {
        // A short note, released and rendered until it and its chorus echo have died away.
        noteOn(engine, 60);
        renderBlock(engine, renderer, left, right);
        noteOff(engine, 60);
        for (int block = 0; block < int(8.0 * sampleRate) / blockSize; ++block)
            renderBlock(engine, renderer, left, right);
    }

    for (auto _ : state)
    {
        renderBlock(engine, renderer, left, right);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }

    report(state, blockSize);
}

// ---- Through processBlock -----------------------------------------------------------------------

void throughProcessBlock(benchmark::State& state, Scene scene, Renderer renderer)
{
    ZuvavidizoPlugin plugin;
    plugin.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    // The notes go in with the first, untimed block; the timed blocks get no MIDI.
    if (scene == Scene::eightHeldNotes)
    {
        for (const int note : heldNotes)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 0);
        processBlock(plugin, renderer, buffer, midi);
    }
    else
    {
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 0);
        midi.addEvent(juce::MidiMessage::noteOff(1, 60), blockSize - 1);
        for (int block = 0; block < int(8.0 * sampleRate) / blockSize; ++block)
            processBlock(plugin, renderer, buffer, midi);
    }

    for (auto _ : state)
    {
        midi.clear();
        processBlock(plugin, renderer, buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    report(state, blockSize);
}

// ---- A realistic phrase -------------------------------------------------------------------------

// The demo phrase cut into blocks as a host would deliver it: each block's MIDI and the knob
// values the host's automation has reached at its start.
struct Block
{
    juce::MidiBuffer midi;
    std::vector<std::pair<std::size_t, float>> parameterValues; // table row, value
};

std::vector<Block> demoBlocks()
{
    const auto phrase = quillwave::render::demoPhrase();
    const double seconds = phrase.lastEventTime() + 3.0; // and the release
    const int numBlocks = int(seconds * sampleRate) / blockSize + 1;
    std::vector<Block> blocks(static_cast<std::size_t>(numBlocks));

    for (const auto& event : phrase.events)
    {
        const auto frame = int(event.time.sampleAt(sampleRate));
        blocks[std::size_t(frame / blockSize)].midi.addEvent(event.message, frame % blockSize);
    }

    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (const auto& sweep : phrase.sweeps)
            for (std::size_t k = 0; k < quillwave::parameterTable.size(); ++k)
                if (sweep.parameter == quillwave::parameterTable[k].name)
                    blocks[b].parameterValues.emplace_back(k, sweep.valueAt(double(b * blockSize) / sampleRate));

    return blocks;
}

void demoPhrase(benchmark::State& state, Renderer renderer)
{
    const auto blocks = demoBlocks();
    ZuvavidizoPlugin plugin;
    plugin.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);

    for (auto _ : state)
    {
        plugin.reset();

        for (const auto& block : blocks)
        {
            for (const auto& [row, value] : block.parameterValues)
                plugin.rawParameterValues[row]->store(value); // as the host's automation does

            midi.clear();
            midi.addEvents(block.midi, 0, -1, 0);
            processBlock(plugin, renderer, buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
    }

    report(state, double(blocks.size() * blockSize));
}

// ---- A knob moving through a held chord -----------------------------------------------------------

// Eight held notes while the host's automation sweeps Tone from end to end and back every two
// seconds: the smoothed value, and with it the filter's coefficients, moves in every frame.
void knobSweep(benchmark::State& state, Renderer renderer)
{
    constexpr double sweepSeconds = 2.0;
    constexpr int blocksPerSweep = int(sweepSeconds * sampleRate) / blockSize;
    const auto tone = std::size_t(quillwave::EngineParams::indexOf(&quillwave::EngineParams::tone));

    ZuvavidizoPlugin plugin;
    plugin.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (const int note : heldNotes)
        midi.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 0);
    processBlock(plugin, renderer, buffer, midi);

    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerSweep; ++block)
        {
            const float position = float(block) / float(blocksPerSweep); // 0 .. 1 .. 0
            plugin.rawParameterValues[tone]->store(position < 0.5f ? 2.0f * position : 2.0f - 2.0f * position);
            midi.clear();
            processBlock(plugin, renderer, buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
    }

    report(state, double(blocksPerSweep * blockSize));
}

// ---- Many instances, as in a real project -------------------------------------------------------

// 32 instances in one process: four play eight held notes, the other 28 are silent. Reports the
// CPU time each second of audio costs all of them together (cpu_per_audio_second, in seconds).
void manyInstances(benchmark::State& state, Renderer renderer)
{
    constexpr int numInstances = 32, numPlaying = 4;
    std::vector<std::unique_ptr<ZuvavidizoPlugin>> plugins;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < numInstances; ++i)
    {
        auto& plugin = *plugins.emplace_back(std::make_unique<ZuvavidizoPlugin>());
        plugin.prepareToPlay(sampleRate, blockSize);

        midi.clear();
        if (i < numPlaying)
            for (const int note : heldNotes)
                midi.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 0);
        processBlock(plugin, renderer, buffer, midi);
    }

    for (auto _ : state)
    {
        for (auto& plugin : plugins)
        {
            midi.clear();
            processBlock(*plugin, renderer, buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
    }

    report(state, blockSize);
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter(double(state.iterations()) * blockSize / sampleRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- The summary --------------------------------------------------------------------------------

// Prints what the console reporter prints, then one table: for each case, each row's time per
// frame (the median of its repetitions) and its speed-up over the case's reference row.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);

        for (const auto& run : runs)
        {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;

            const auto name = run.run_name.function_name;
            if (timings.count(name) == 0)
                order.push_back(name);
            timings[name].push_back(run.counters.at("time_per_frame").value * 1e9);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();

        std::map<std::string, double> median;
        for (auto& [name, times] : timings)
        {
            std::sort(times.begin(), times.end());
            median[name] = times[times.size() / 2];
        }

        std::printf("\n%-28s %-16s %14s %14s %16s %10s\n", "case", "renderer", "ns per frame", "ns per block", "real-time factor",
                    "speed-up");
        for (const auto& name : order)
        {
            const auto slash = name.rfind('/');
            const auto scene = name.substr(0, slash), renderer = name.substr(slash + 1);
            const double time = median[name];
            std::printf("%-28s %-16s %14.2f %14.0f %16.0f", scene.c_str(), renderer.c_str(), time, time * blockSize,
                        1e9 / time / sampleRate);

            // Over the case's reference model, or for the cases in a host over the peer synth.
            for (const auto* baseline : { referenceRow, quillwave::bench::peerRow })
            {
                const auto found = median.find(scene + "/" + baseline);
                if (found != median.end() && renderer != baseline)
                    std::printf(" %9.2fx", found->second / time);
            }
            std::printf("\n");
        }
    }

private:
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> timings;
};

void registerBenchmarks()
{
    // The set the plug-in renders with here: the best one, or the one QUILLWAVE_INSTRUCTION_SET names.
    const auto bestName = std::string(quillwave::kernels::kernelFor(quillwave::kernels::dispatchedInstructionSet()).name);
    const struct
    {
        InstructionSet set;
        const char* name;
    } sets[] = { { InstructionSet::sse2, "SSE2" }, { InstructionSet::avx2, "AVX2" }, { InstructionSet::avx512, "AVX-512" } };

    const struct
    {
        Scene scene;
        const char* name;
    } scenes[] = { { Scene::eightHeldNotes, "eight_notes" }, { Scene::silenceAfterANote, "silence" } };

    for (const auto& scene : scenes)
    {
        const auto engineCase = std::string(scene.name) + "/engine/";
        benchmark::RegisterBenchmark((engineCase + referenceRow).c_str(), engineAlone, scene.scene, Renderer::reference,
                                     InstructionSet::sse2);
        for (const auto& set : sets)
            benchmark::RegisterBenchmark((engineCase + set.name).c_str(), engineAlone, scene.scene, Renderer::shipped, set.set);

        const auto blockCase = std::string(scene.name) + "/processBlock/";
        benchmark::RegisterBenchmark((blockCase + referenceRow).c_str(), throughProcessBlock, scene.scene, Renderer::reference);
        benchmark::RegisterBenchmark((blockCase + bestName).c_str(), throughProcessBlock, scene.scene, Renderer::shipped);
    }

    benchmark::RegisterBenchmark((std::string("demo_phrase/processBlock/") + referenceRow).c_str(), demoPhrase, Renderer::reference);
    benchmark::RegisterBenchmark(("demo_phrase/processBlock/" + bestName).c_str(), demoPhrase, Renderer::shipped);
    benchmark::RegisterBenchmark((std::string("knob_sweep/processBlock/") + referenceRow).c_str(), knobSweep, Renderer::reference);
    benchmark::RegisterBenchmark(("knob_sweep/processBlock/" + bestName).c_str(), knobSweep, Renderer::shipped);
    benchmark::RegisterBenchmark((std::string("32_instances_4_playing/") + referenceRow).c_str(), manyInstances, Renderer::reference);
    benchmark::RegisterBenchmark(("32_instances_4_playing/" + bestName).c_str(), manyInstances, Renderer::shipped);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    registerBenchmarks();
    quillwave::bench::registerHostBenchmarks();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
