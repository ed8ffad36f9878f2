#pragma once

// The renderer's vectorised inner loops, compiled once per instruction set (SSE2, AVX2,
// AVX-512) and chosen at run time. Plain data in, plain data out: the kernels know nothing of
// the engine's structure beyond these arrays.
#include "VoiceDesign.h"

#include <cstdint>

namespace quillwave::kernels
{

inline constexpr int numLanes = design::numSlots; // one lane per voice slot
inline constexpr int maxChunkFrames = 64;         // frames rendered per kernel call

// The rendering state of the eight voice slots, one array element per slot. `active` and
// `sounding` are bit masks (bit i = slot i): active slots render; a slot's key is held or
// sustained exactly when its bit in `sounding` is set (it then follows the attack curve).
struct alignas(64) VoiceLanes
{
    double phase[numLanes];
    double increment[numLanes];
    float filter1State1[numLanes];
    float filter1State2[numLanes];
    float filter2State1[numLanes];
    float filter2State2[numLanes];
    float envelope[numLanes];
    float velocityGain[numLanes];
    float lastOutput[numLanes];
    float stealResidual[numLanes];
    unsigned active;
    unsigned sounding;
};

// Values shared by all voices, one element per frame of the chunk.
struct alignas(64) FrameControls
{
    double lfoSine[maxChunkFrames];     // sin of the LFO angle
    double lfoCosine[maxChunkFrames];   // cos of the LFO angle
    double chorusSine[maxChunkFrames];  // sin of the LFO angle + 2.15, for the right tap
    double detune[maxChunkFrames];      // smoothed Detune, 0..1
    float attackCoeff[maxChunkFrames];  // per-sample envelope rise toward 1
    float releaseCoeff[maxChunkFrames]; // per-sample envelope decay factor
    float cutoffWarp[maxChunkFrames];   // g = tan(pi fc / fs) of the low-pass sections
    float denominator1[maxChunkFrames]; // (g + k1) g + 1 of the first section
    float denominator2[maxChunkFrames]; // (g + k2) g + 1 of the second section
    float stealFadeCoeff;               // per-sample decay factor of a re-used slot's residual
};

struct Kernel
{
    const char* name;

    // sin and cos of each LFO angle (radians, [0, 2 pi)), and sin of the angle + 2.15.
    void (*lfoSines)(const double* angle, int numFrames, FrameControls& controls) noexcept;

    // Renders numFrames (at most maxChunkFrames) of the eight voices: advances their state and
    // writes each frame's mono voice sum (residuals included) to sums.
    void (*renderVoices)(VoiceLanes& lanes, const FrameControls& controls, int numFrames, float* sums) noexcept;
};

enum class InstructionSet
{
    sse2,
    avx2,
    avx512,
};

// The widest instruction set this processor (and its operating system) supports.
InstructionSet bestInstructionSet() noexcept;

bool isSupported(InstructionSet set) noexcept;

const Kernel& kernelFor(InstructionSet set) noexcept;

} // namespace quillwave::kernels
