#pragma once

#include <string>

// The renderer's vectorised inner loops, compiled once per instruction set (SSE2, AVX2,
// AVX-512) and chosen at run time. Plain data in, plain data out: the kernels know nothing of
// the engine's structure beyond these arrays.
#include "VoiceDesign.h"

#include <cstdint>

namespace quillwave::kernels
{

inline constexpr int numLanes = design::numSlots; // one lane per voice slot
inline constexpr int maxChunkFrames = 64;         // frames rendered per kernel call

// The state of the eight voice slots, one array element per slot: the only copy of it. The
// kernels advance it in place; note handling and the tests reach a slot through Voice
// (Voice.h). A default-constructed value is eight free, silent slots.
struct alignas(64) VoiceLanes
{
    double phase[numLanes] {};     // cycles in [0, 2): the fraction drives saw and pulse, the whole the sub
    double increment[numLanes] {}; // base phase step per sample
    float filter1State1[numLanes] {};
    float filter1State2[numLanes] {};
    float filter2State1[numLanes] {};
    float filter2State2[numLanes] {};
    float envelope[numLanes] {};
    float velocityGain[numLanes] {};
    float lastOutput[numLanes] {};
    float stealResidual[numLanes] {};                               // what the slot's previous sound still contributes while it fades
    std::int32_t note[numLanes] { -1, -1, -1, -1, -1, -1, -1, -1 }; // -1: free
    std::int32_t channel[numLanes] {};
    std::uint64_t age[numLanes] {}; // note counter at note-on: smaller is older
    bool keyDown[numLanes] {};
    bool sustained[numLanes] {}; // released while the channel's pedal was down

    // Calls visit with the same per-slot array of each of the given lanes, for every array:
    // for work done on all fields alike (clearing a slot, comparing two states).
    template <typename Visit, typename... Lanes>
    static void forEachArray(Visit&& visit, Lanes&... lanes)
    {
        visit(lanes.phase...);
        visit(lanes.increment...);
        visit(lanes.filter1State1...);
        visit(lanes.filter1State2...);
        visit(lanes.filter2State1...);
        visit(lanes.filter2State2...);
        visit(lanes.envelope...);
        visit(lanes.velocityGain...);
        visit(lanes.lastOutput...);
        visit(lanes.stealResidual...);
        visit(lanes.note...);
        visit(lanes.channel...);
        visit(lanes.age...);
        visit(lanes.keyDown...);
        visit(lanes.sustained...);
    }
};

static_assert(numLanes == 8, "the free slots' notes above are written out for eight lanes");

// Values shared by all voices, one element per frame of the chunk.
struct alignas(64) FrameControls
{
    double lfoSine[maxChunkFrames];      // sin of the LFO angle
    double lfoCosine[maxChunkFrames];    // cos of the LFO angle
    double rightTapSine[maxChunkFrames]; // sin of the LFO angle + the right chorus tap's lead
    double detune[maxChunkFrames];       // smoothed Detune, 0..1
    float attackCoeff[maxChunkFrames];   // per-sample envelope rise toward 1
    float releaseCoeff[maxChunkFrames];  // per-sample envelope decay factor
    float cutoffWarp[maxChunkFrames];    // g = tan(pi fc / fs) of the low-pass sections
    float denominator1[maxChunkFrames];  // (g + k1) g + 1 of the first section
    float denominator2[maxChunkFrames];  // (g + k2) g + 1 of the second section
    float stealFadeCoeff;                // per-sample decay factor of a re-used slot's residual
};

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
};

// The widest instruction set this processor (and its operating system) supports.
InstructionSet bestInstructionSet() noexcept;

// The set new engines render with: the best one, unless QUILLWAVE_INSTRUCTION_SET ("sse2", "avx2"
// or "avx512") caps it, so that each path can be measured through a real host and a user's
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
