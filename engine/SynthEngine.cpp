/*
 * Sizes the delay line and derives the rate-dependent coefficients, then clears all playing state
 * through reset, which relies on that size.
 */
#include "SynthEngine.h"

#include "Coefficients.h"

namespace quillwave
{

void SynthEngine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;

    delayLine.resize(coefficients::delayLineLength(sampleRate));
    smoothingCoeff = coefficients::glideCoefficient(design::smoothingTime, sampleRate);
    stealFadeCoeff = coefficients::decayCoefficient(design::stealFadeTime, sampleRate);

    reset();
}

void SynthEngine::reset() noexcept
{
    voices = VoiceSlots {};
    sustainDown.fill(false);
    noteCounter = 0;
    writePos = 0;
    lfoPhase = 0.0;
    lfoFramesOwed = 0;
    smoothed = target;

    for (auto& sample : delayLine)
        sample = 0.0f;

    // A zeroed line counts as fully played out, so isSilent() holds at once and render skips the
    // voices and chorus.
    zeroSumRun = static_cast<std::int32_t>(delayLine.size());
    forgetCaches();
}

void SynthEngine::forgetCaches() noexcept
{
    // Clears each valid flag, forcing recomputation even for an unchanged knob.
    caches = Caches {};
    glide.forget();
}

} // namespace quillwave
