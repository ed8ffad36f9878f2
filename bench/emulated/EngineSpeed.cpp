// quillwave-engine-speed: the engine's cost per frame with eight held notes, through the shipped
// renderer (the widest kernel this processor runs) and through the reference model, in the same
// run over the same frames, and the speed-up of one over the other. A timing tool for trees
// without the benchmark library (the arm64 tree, run under qemu-user), so it prints figures and
// asserts nothing:
//   quillwave-engine-speed [--frames N] [--only reference|shipped] [--label TEXT]
// --only renders the one renderer and prints nothing (for counting its instructions from the
// outside); --label names where it runs ("emulated: qemu-user on x86-64").
#include "ReferenceRenderer.h"
#include "SynthEngine.h"
#include "simd/VoiceKernel.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using quillwave::SynthEngine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int heldNotes[] = { 48, 55, 60, 64, 67, 71, 74, 79 };

enum class Renderer
{
    reference,
    shipped,
};

// Renders the frames of eight held notes; what it returns only keeps the work from being optimised away.
float play(Renderer renderer, long frames)
{
    SynthEngine engine;
    engine.prepare(sampleRate);
    for (const int note : heldNotes)
    {
        const std::uint8_t bytes[] = { 0x90, std::uint8_t(note), 100 };
        engine.handleMidiEvent(bytes, 3);
    }

    std::vector<float> left(blockSize), right(blockSize);
    float sum = 0.0f;
    for (long done = 0; done < frames; done += blockSize)
    {
        const int count = int(std::min<long>(blockSize, frames - done));
        if (renderer == Renderer::shipped)
            engine.render(left.data(), right.data(), count);
        else
            for (int i = 0; i < count; ++i)
            {
                const auto frame = quillwave::reference::renderFrame(engine);
                left[std::size_t(i)] = frame.left;
                right[std::size_t(i)] = frame.right;
            }
        sum += left[0] + right[std::size_t(count - 1)];
    }
    return sum;
}

double nanosecondsPerFrame(Renderer renderer, long frames, float& keep)
{
    const auto start = std::chrono::steady_clock::now();
    keep += play(renderer, frames);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / double(frames);
}
} // namespace

int main(int argc, char** argv)
{
    long frames = long(10 * sampleRate);
    const char* only = nullptr;
    std::string label = "native";
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--frames" && i + 1 < argc)
            frames = std::atol(argv[++i]);
        else if (argument == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (argument == "--label" && i + 1 < argc)
            label = argv[++i];
        else
        {
            std::fprintf(stderr, "usage: quillwave-engine-speed [--frames N] [--only reference|shipped] [--label TEXT]\n");
            return 2;
        }
    }

    float keep = 0.0f;
    if (only != nullptr)
    {
        keep += play(std::strcmp(only, "reference") == 0 ? Renderer::reference : Renderer::shipped, frames);
        return keep == 12345.0f ? 3 : 0;
    }

    // The best of three each, alternating, so that a busy moment weighs on both alike.
    double reference = 1e30, shipped = 1e30;
    for (int round = 0; round < 3; ++round)
    {
        reference = std::min(reference, nanosecondsPerFrame(Renderer::reference, frames, keep));
        shipped = std::min(shipped, nanosecondsPerFrame(Renderer::shipped, frames, keep));
    }

    const SynthEngine engine;
    std::printf("eight held notes, %ld frames at 48 kHz (%s)\n", frames, label.c_str());
    std::printf("  reference model  %10.1f ns per frame\n", reference);
    std::printf("  %-15s  %10.1f ns per frame\n", quillwave::kernels::kernelFor(engine.instructionSet()).name, shipped);
    std::printf("  speed-up         %10.2f x\n", reference / shipped);
}
