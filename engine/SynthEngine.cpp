#include "SynthEngine.h"

#include <cmath>

namespace quillwave
{

void SynthEngine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;

    // 40 ms covers the longest chorus tap (23.2 ms) at any rate, with room to interpolate.
    const auto length = static_cast<std::size_t>(std::ceil(sampleRate * 0.04)) + 4;
    delayLine.resize(length);

    smoothingCoeff = static_cast<float>(1.0 - std::exp(-1.0 / (sampleRate * 0.016)));
    stealFadeCoeff = static_cast<float>(std::exp(-1.0 / (sampleRate * 0.002)));

    reset();
}

void SynthEngine::reset() noexcept
{
    voices.fill(Voice {});
    sustainDown.fill(false);
    noteCounter = 0;
    writePos = 0;
    lfoPhase = 0.0;
    smoothed = target;

    for (auto& sample : delayLine)
        sample = 0.0f;

    zeroSumRun = static_cast<std::int32_t>(delayLine.size());
    forgetCaches();
}

void SynthEngine::forgetCaches() noexcept { caches = Caches {}; }

} // namespace quillwave
