#pragma once

// What the engine and the renderer's kernels share: the voices' state, one array element per
// voice slot, and the values every voice reads in each frame of a chunk. Plain data; the kernels
// (simd/VoiceKernel.h) know nothing of the engine's structure beyond it.
#include "VoiceDesign.h"

#include <cstdint>

namespace quillwave::kernels
{

inline constexpr int maxChunkFrames = 64; // frames rendered per kernel call

// The state of the eight voice slots, one array element per slot: the only copy of it. The
// kernels advance it in place; note handling and the tests reach a slot through Voice
// (Voice.h). A default-constructed value is eight free, silent slots.
struct alignas(64) VoiceLanes
{
    double phase[design::numVoices] {};     // cycles in [0, 2): the fraction drives saw and pulse, the whole the sub
    double increment[design::numVoices] {}; // base phase step per sample
    float filter1State1[design::numVoices] {};
    float filter1State2[design::numVoices] {};
    float filter2State1[design::numVoices] {};
    float filter2State2[design::numVoices] {};
    float envelope[design::numVoices] {};
    float velocityGain[design::numVoices] {};
    float lastOutput[design::numVoices] {};
    float stealResidual[design::numVoices] {}; // what the slot's previous sound still contributes while it fades
    std::int32_t note[design::numVoices] { -1, -1, -1, -1, -1, -1, -1, -1 }; // -1: free
    std::int32_t channel[design::numVoices] {};
    std::uint64_t age[design::numVoices] {}; // note counter at note-on: smaller is older
    bool keyDown[design::numVoices] {};
    bool sustained[design::numVoices] {}; // released while the channel's pedal was down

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

static_assert(design::numVoices == 8, "the free slots' notes above are written out for eight lanes");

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

} // namespace quillwave::kernels
