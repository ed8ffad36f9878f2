// The renderer. Per frame it smooths the parameters, derives the filter and envelope
// coefficients, advances the LFO, renders the eight voices and runs the chorus. Each step's
// precision (double or float) and the order of its operations are part of the sound: the result
// matches the scalar frame-by-frame design it was derived from to the last bit, bar the sines.
//
// How it is fast: the voices run side by side in SIMD lanes, a chunk of frames per kernel call
// (simd/), with the frame's shared values computed up front for the chunk; coefficients are
// recomputed only when the smoothed values they come from change; and once nothing sounds, a
// block only advances the LFO, the smoothing and the write position.
#include "Coefficients.h"
#include "LfoPhase.h"
#include "SynthEngine.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace quillwave
{
namespace
{
    using kernels::maxChunkFrames;
    using namespace design;

    bool sameBits(const EngineParams& a, const EngineParams& b) noexcept { return std::memcmp(&a, &b, sizeof a) == 0; }

    bool sameBits(float a, float b) noexcept { return std::memcmp(&a, &b, sizeof a) == 0; }

    float filterDenominator(float g, float damping) noexcept { return (g + damping) * g + 1.0f; }
} // namespace

void SynthEngine::useInstructionSet(kernels::InstructionSet set) noexcept
{
    kernelSet = kernels::isSupported(set) ? set : kernels::InstructionSet::sse2;
    kernel = &kernels::kernelFor(kernelSet);
}

bool SynthEngine::isSilent() const noexcept
{
    for (const auto voice : voices)
        if (voice.isActive() || voice.stealResidual() != 0.0f)
            return false;

    return isPrepared() && chorusHasPlayedOut();
}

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

// One smoothing step of all six values; false when it changed none of them (then no later
// step will either, until the targets move).
bool SynthEngine::stepSmoothing() noexcept
{
    if (caches.smoothingSettled && sameBits(target, caches.settledTarget) && sameBits(smoothed, caches.settledSmoothed))
        return false;

    const EngineParams before = smoothed;

    for (auto field : EngineParams::fields)
        smoothed.*field = (target.*field - smoothed.*field) * smoothingCoeff + smoothed.*field;

    caches.smoothingSettled = sameBits(before, smoothed);
    if (caches.smoothingSettled)
    {
        caches.settledTarget = target;
        caches.settledSmoothed = smoothed;
    }

    return ! caches.smoothingSettled;
}

void SynthEngine::updateCoefficients() noexcept
{
    const bool valid = caches.coefficientsValid;

    if (! valid || ! sameBits(smoothed.tone, caches.tone))
    {
        caches.tone = smoothed.tone;
        caches.cutoffWarp = coefficients::filterCoefficient(coefficients::filterCutoff(smoothed.tone, sampleRate), sampleRate);
        caches.denominator1 = filterDenominator(caches.cutoffWarp, firstSectionDamping);
        caches.denominator2 = filterDenominator(caches.cutoffWarp, secondSectionDamping);
    }

    if (! valid || ! sameBits(smoothed.attack, caches.attack))
    {
        caches.attack = smoothed.attack;
        caches.attackCoeff = coefficients::attackCoefficient(smoothed.attack, sampleRate);
    }

    if (! valid || ! sameBits(smoothed.release, caches.release))
    {
        caches.release = smoothed.release;
        caches.releaseCoeff = coefficients::releaseCoefficient(smoothed.release, sampleRate);
    }

    caches.coefficientsValid = true;
}

void SynthEngine::renderChunk(float* left, float* right, int numFrames) noexcept
{
    kernels::FrameControls controls;
    alignas(64) double lfoAngle[maxChunkFrames];
    float depth[maxChunkFrames];
    float level[maxChunkFrames];
    float sums[maxChunkFrames];

    controls.stealFadeCoeff = stealFadeCoeff;

    const auto setControls = [&](int from, int to)
    {
        std::fill(controls.detune + from, controls.detune + to, static_cast<double>(smoothed.detune));
        std::fill(controls.attackCoeff + from, controls.attackCoeff + to, caches.attackCoeff);
        std::fill(controls.releaseCoeff + from, controls.releaseCoeff + to, caches.releaseCoeff);
        std::fill(controls.cutoffWarp + from, controls.cutoffWarp + to, caches.cutoffWarp);
        std::fill(controls.denominator1 + from, controls.denominator1 + to, caches.denominator1);
        std::fill(controls.denominator2 + from, controls.denominator2 + to, caches.denominator2);
        std::fill(depth + from, depth + to, smoothed.chorusDepth);
        std::fill(level + from, level + to, smoothed.level);
    };

    // Frame by frame while the smoothing moves; once a step changes nothing, the rest of the
    // chunk shares that frame's values.
    int f = 0;
    for (; f < numFrames && stepSmoothing(); ++f)
    {
        updateCoefficients();
        setControls(f, f + 1);
    }

    if (f < numFrames)
    {
        updateCoefficients();
        setControls(f, numFrames);
    }

    // Each frame uses the LFO phase from before its update.
    lfoPhase = lfoPhases(lfoPhase, lfoRate / sampleRate, numFrames, lfoAngle);
    const int paddedFrames = (numFrames + kernels::numLanes - 1) / kernels::numLanes * kernels::numLanes;
    std::fill(lfoAngle + numFrames, lfoAngle + paddedFrames, 0.0); // the sines go eight frames at a time
    for (int i = 0; i < numFrames; ++i)
        lfoAngle[i] *= twoPi;

    kernel->lfoSines(lfoAngle, numFrames, controls);
    kernel->renderVoices(voices.lanes(), controls, numFrames, sums);
    renderChorus(sums, controls, depth, level, left, right, numFrames);
}

float SynthEngine::readDelay(double samplesBack) const noexcept
{
    // samplesBack lies in [1, size), so both indices wrap at most once.
    const auto size = static_cast<std::int32_t>(delayLine.size());
    const auto whole = static_cast<std::int32_t>(samplesBack);
    std::int32_t a = writePos - whole;
    if (a < 0)
        a += size;
    const std::int32_t b = a == 0 ? size - 1 : a - 1; // one sample older than a
    const auto fraction = static_cast<float>(samplesBack - whole);
    return (delayLine[static_cast<std::size_t>(b)] - delayLine[static_cast<std::size_t>(a)]) * fraction
           + delayLine[static_cast<std::size_t>(a)];
}

// The chorus: two taps swept by the LFO, the right one 2.15 radians ahead, mixed with the dry
// sum by depth and scaled by level.
void SynthEngine::renderChorus(const float* sums, const kernels::FrameControls& controls, const float* depth, const float* level,
                               float* left, float* right, int numFrames) noexcept
{
    const auto size = static_cast<std::int32_t>(delayLine.size());

    for (int f = 0; f < numFrames; ++f)
    {
        const float sum = sums[f];
        delayLine[static_cast<std::size_t>(writePos)] = sum;
        zeroSumRun = sum == 0.0f ? std::min(zeroSumRun + 1, size) : 0;

        const float wet = depth[f] * chorusWetPerDepth;
        const auto c = static_cast<double>(depth[f]);

        double delayLeft = ((c * leftTapSweep) * controls.lfoSine[f] + leftTapCentre) * sampleRate;
        delayLeft = delayLeft > shortestTap ? delayLeft : shortestTap;
        double delayRight = (controls.rightTapSine[f] * (c * rightTapSweep) + rightTapCentre) * sampleRate;
        delayRight = delayRight > shortestTap ? delayRight : shortestTap;

        const float tapLeft = readDelay(delayLeft);
        const float tapRight = readDelay(delayRight);

        if (++writePos == size)
            writePos = 0;

        left[f] = ((tapLeft - sum) * wet + sum) * level[f];
        right[f] = ((tapRight - sum) * wet + sum) * level[f];
    }
}

// Nothing sounds and the chorus line holds only zeros: every output sample is zero, and only
// the smoothing, the LFO and the write position move, exactly as rendering would move them.
void SynthEngine::renderSilence(float* left, float* right, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    std::fill_n(left, numFrames, 0.0f);
    std::fill_n(right, numFrames, 0.0f);

    // Frame by frame only while the smoothing still moves.
    int stepped = 0;
    while (stepped < numFrames && stepSmoothing())
        ++stepped;

    lfoPhase = advanceLfoPhase(lfoPhase, lfoRate / sampleRate, numFrames);
    const auto size = static_cast<std::int64_t>(delayLine.size());
    writePos = static_cast<std::int32_t>((writePos + static_cast<std::int64_t>(numFrames)) % size);
}

} // namespace quillwave
