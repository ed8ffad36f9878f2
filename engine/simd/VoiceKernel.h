#pragma once

#include <array>
#include <string>

// The renderer's vectorised inner loops, compiled once per instruction set (SSE2, AVX2 and
// AVX-512 on x86-64, NEON on AArch64) and chosen at run time. Plain data in, plain data out: the kernels know nothing of
// the engine's structure beyond the arrays of VoiceLanes.h.
#include "VoiceLanes.h"

#include <cstdint>

namespace quillwave::kernels
{

// Packs of the kernels hold one lane per voice slot.
inline constexpr int numLanes = design::numVoices;

// The chorus's delay line as the kernels see it: a ring of samples.
struct ChorusLine
{
    float* samples;
    std::int32_t length;
    std::int32_t writePos;   // where the next sum goes
    std::int32_t longestTap; // samples: no tap reaches further back
    std::int32_t aheadLimit; // sums written ahead of the taps that read the line: fewer than its length less the longest tap
    double sampleRate;
};

struct Kernel
{
    const char* name;

    // sin and cos of each LFO angle (radians, [0, 2 pi)), and the right tap's sine.
    void (*lfoSines)(const double* angle, int numFrames, FrameControls& controls) noexcept;

    // Each frame's coefficients from its smoothed knob values: the low-pass sections' g and their
    // denominators from Tone, and the envelope's rise and decay factors from Attack and Release.
    // Each array holds numFrames values, rounded up to whole packs of numLanes.
    void (*filterCoefficients)(const float* tone, int numFrames, double sampleRate, float* cutoffWarp, float* denominator1,
                               float* denominator2) noexcept;
    void (*attackCoefficients)(const float* attack, int numFrames, double sampleRate, float* coefficients) noexcept;
    void (*releaseCoefficients)(const float* release, int numFrames, double sampleRate, float* coefficients) noexcept;

    // Renders numFrames (at most maxChunkFrames) of the eight voices: advances their state and
    // writes each frame's mono voice sum (residuals included) to sums.
    void (*renderVoices)(VoiceLanes& lanes, const FrameControls& controls, int numFrames, float* sums) noexcept;

    // Writes numFrames sums (the array rounded up to whole packs of numLanes) into the line, and
    // each frame's output: its sum mixed with the two chorus taps by depth, scaled by level.
    void (*renderChorus)(ChorusLine& line, const float* sums, const FrameControls& controls, const float* depth, const float* level,
                         int numFrames, float* left, float* right) noexcept;
};

enum class InstructionSet
{
    sse2,
    avx2,
    avx512,
    neon,
};

// The sets this build's processor family has kernels for, narrowest first, each taking in the
// ones before it; the first is the baseline every processor of the family runs.
#if defined(__aarch64__)
inline constexpr std::array instructionSets { InstructionSet::neon };
#else
inline constexpr std::array instructionSets { InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 };
#endif
inline constexpr InstructionSet baselineInstructionSet = instructionSets.front();

// The widest instruction set this processor (and its operating system) supports.
InstructionSet bestInstructionSet() noexcept;

// The set new engines render with: the best one, unless QUILLWAVE_INSTRUCTION_SET ("sse2", "avx2"
// or "avx512"; "neon" on AArch64) caps it, so that each path can be measured through a real host and a user's
// report reproduced. Read once, when the first engine is made.
InstructionSet dispatchedInstructionSet() noexcept;

struct DispatchChoice
{
    InstructionSet set;
    std::string complaint; // one line for stderr when the request cannot be followed, else empty
};

// What a request (null when the variable is unset) gives on a processor whose best set is best:
// the requested set where the processor has it, else best with a complaint.
DispatchChoice chooseInstructionSet(const char* requested, InstructionSet best);

bool isSupported(InstructionSet set) noexcept;

const Kernel& kernelFor(InstructionSet set) noexcept;

} // namespace quillwave::kernels
