// The renderer. Per frame it smooths the parameters, derives the filter and envelope
// coefficients, advances the LFO, renders the eight voices and runs the chorus. Each step's
// precision (double or float) and the order of its operations are part of the sound: the result
// matches the scalar frame-by-frame design it was derived from to the last bit, bar the sines.
//
// How it is fast: the voices run side by side in SIMD lanes, a chunk of frames per kernel call
// (simd/), with the frame's shared values computed up front for the chunk; coefficients are
// recomputed only when the smoothed values they come from change; and once nothing sounds, a
// block only advances the LFO, the smoothing and the write position.
#include "LfoPhase.h"
#include "SameBits.h"
#include "SynthEngine.h"

#include <algorithm>
#include <cmath>

namespace quillwave
{
namespace
{
    using kernels::maxChunkFrames;
    using namespace design;

} // namespace

void SynthEngine::useInstructionSet(kernels::InstructionSet set) noexcept
{
    kernelSet = kernels::isSupported(set) ? set : kernels::baselineInstructionSet;
    kernel = &kernels::kernelFor(kernelSet);
}

bool SynthEngine::isSilent() const noexcept
{
    for (const auto voice : voices)
        if (voice.isActive() || voice.stealResidual() != 0.0f)
            return false;

    return isPrepared() && chorusHasPlayedOut();
}

bool SynthEngine::isAtRest() const noexcept { return isSilent() && glide.hasSettledOn(target, smoothed); }

bool SynthEngine::chorusHasPlayedOut() const noexcept { return zeroSumRun >= static_cast<std::int32_t>(delayLine.size()); }

StereoFrame SynthEngine::renderFrame() noexcept
{
    StereoFrame frame;
    render(&frame.left, &frame.right, 1);
    return frame;
}

void SynthEngine::render(float* left, float* right, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    if (! isPrepared())
    {
        std::fill_n(left, numFrames, 0.0f);
        std::fill_n(right, numFrames, 0.0f);
        return;
    }

    int done = 0;

    while (done < numFrames && ! isSilent())
    {
        const int chunk = std::min(maxChunkFrames, numFrames - done);
        renderChunk(left + done, right + done, chunk);
        done += chunk;
    }

    renderSilence(left + done, right + done, numFrames - done);
}

// A coefficient group's per-frame values for the chunk (each output array numFrames long, rounded
// up to whole packs of lanes). A knob that moves in the chunk has them computed frame by frame;
// a still one takes them from the cache, which is computed anew when its knob value differs.
template <int numOutputs, typename Compute>
void fillCoefficients(CoefficientCache<numOutputs>& cache, const float* knob, bool moved, int numFrames,
                      float* const (&outputs)[numOutputs], Compute compute) noexcept
{
    if (moved)
    {
        compute(knob, numFrames, outputs);
        cache.valid = true;
        cache.knob = knob[numFrames - 1];
        for (int k = 0; k < numOutputs; ++k)
            cache.values[k] = outputs[k][numFrames - 1];
        return;
    }

    if (! cache.valid || ! sameBits(cache.knob, knob[0]))
    {
        alignas(64) float still[kernels::numLanes];
        alignas(64) float values[numOutputs][kernels::numLanes];
        float* valuePointers[numOutputs];
        std::fill_n(still, kernels::numLanes, knob[0]);
        for (int k = 0; k < numOutputs; ++k)
            valuePointers[k] = values[k];

        compute(still, kernels::numLanes, valuePointers);
        cache.valid = true;
        cache.knob = knob[0];
        for (int k = 0; k < numOutputs; ++k)
            cache.values[k] = values[k][0];
    }

    for (int k = 0; k < numOutputs; ++k)
        std::fill_n(outputs[k], numFrames, cache.values[k]);
}

void SynthEngine::frameCoefficients(const KnobFrames& knobs, unsigned moved, int numFrames, kernels::FrameControls& controls) noexcept
{
    const auto movedKnob = [moved](EngineParams::Field field) { return (moved & KnobGlide::bitOf(field)) != 0; };

    fillCoefficients(caches.filter, knobs[&EngineParams::tone], movedKnob(&EngineParams::tone), numFrames,
                     { controls.cutoffWarp, controls.denominator1, controls.denominator2 },
                     [this](const float* tone, int frames, float* const* out)
                     { kernel->filterCoefficients(tone, frames, sampleRate, out[0], out[1], out[2]); });
    fillCoefficients(caches.attack, knobs[&EngineParams::attack], movedKnob(&EngineParams::attack), numFrames, { controls.attackCoeff },
                     [this](const float* attack, int frames, float* const* out)
                     { kernel->attackCoefficients(attack, frames, sampleRate, out[0]); });
    fillCoefficients(caches.release, knobs[&EngineParams::release], movedKnob(&EngineParams::release), numFrames, { controls.releaseCoeff },
                     [this](const float* release, int frames, float* const* out)
                     { kernel->releaseCoefficients(release, frames, sampleRate, out[0]); });
}

void SynthEngine::renderChunk(float* left, float* right, int numFrames) noexcept
{
    kernels::FrameControls controls;
    KnobFrames knobs;
    alignas(64) double lfoAngle[maxChunkFrames];
    alignas(64) float sums[maxChunkFrames];

    const unsigned moved = glide.advance(target, smoothed, smoothingCoeff, numFrames, &knobs);
    frameCoefficients(knobs, moved, numFrames, controls);
    controls.stealFadeCoeff = stealFadeCoeff;
    const float* detune = knobs[&EngineParams::detune];
    for (int f = 0; f < numFrames; ++f)
        controls.detune[f] = static_cast<double>(detune[f]);

    // Each frame uses the LFO phase from before its update.
    settleLfo();
    lfoPhase = lfoPhases(lfoPhase, lfoRate / sampleRate, numFrames, lfoAngle);
    const int paddedFrames = (numFrames + kernels::numLanes - 1) / kernels::numLanes * kernels::numLanes;
    std::fill(lfoAngle + numFrames, lfoAngle + paddedFrames, 0.0); // the sines go eight frames at a time
    for (int i = 0; i < numFrames; ++i)
        lfoAngle[i] *= twoPi;

    kernel->lfoSines(lfoAngle, numFrames, controls);
    kernel->renderVoices(voices.lanes(), controls, numFrames, sums);
    std::fill(sums + numFrames, sums + paddedFrames, 0.0f);

    // Once the line has taken as many zero sums in a row as it is long, it holds only zeros.
    const auto length = static_cast<std::int32_t>(delayLine.size());
    int trailingZeros = 0;
    while (trailingZeros < numFrames && sums[numFrames - 1 - trailingZeros] == 0.0f)
        ++trailingZeros;
    zeroSumRun = trailingZeros == numFrames ? std::min(zeroSumRun + numFrames, length) : std::min(trailingZeros, length);

    auto line = chorusLine();
    kernel->renderChorus(line, sums, controls, knobs[&EngineParams::chorusDepth], knobs[&EngineParams::level], numFrames, left, right);
    writePos = line.writePos;
}

kernels::ChorusLine SynthEngine::chorusLine() noexcept
{
    const auto length = static_cast<std::int32_t>(delayLine.size());
    const double reach = std::max(shortestTap, furthestTapReach * sampleRate); // samples, at full depth
    const auto longestTap = static_cast<std::int32_t>(std::ceil(reach));
    return { delayLine.data(), length, writePos, longestTap, std::min(maxChunkFrames, length - longestTap - 1), sampleRate };
}

// Nothing sounds and the chorus line holds only zeros: every output sample is zero, and only
// the smoothing, the LFO and the write position move, exactly as rendering would move them.
void SynthEngine::renderSilence(float* left, float* right, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    glide.advance(target, smoothed, smoothingCoeff, numFrames, nullptr);
    rest(left, right, numFrames);
}

void SynthEngine::rest(float* left, float* right, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    std::fill_n(left, numFrames, 0.0f);
    std::fill_n(right, numFrames, 0.0f);

    lfoFramesOwed += numFrames; // a sleeping engine's LFO moves only when it wakes

    // A block is seldom longer than the line: then no division (a silent block's dearest step).
    const auto size = static_cast<std::int64_t>(delayLine.size());
    auto position = static_cast<std::int64_t>(writePos) + (numFrames < size ? numFrames : numFrames % size);
    if (position >= size)
        position -= size;
    writePos = static_cast<std::int32_t>(position);
}

double SynthEngine::lfoPhaseNow() const noexcept { return advanceLfoPhase(lfoPhase, lfoRate / sampleRate, lfoFramesOwed); }

// Stepping the phase frame by frame or many frames at once gives the same bits, however the
// frames are grouped: the owed frames may wait.
void SynthEngine::settleLfo() noexcept
{
    lfoPhase = lfoPhaseNow();
    lfoFramesOwed = 0;
}

} // namespace quillwave
