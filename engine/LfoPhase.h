#pragma once

#include <cstdint>

namespace quillwave
{

// The LFO's phase one frame on: frac(step + phase), for phase in [0, 1) and step in (0, 1),
// where the sum is below 2.
inline double nextLfoPhase(double phase, double step) noexcept
{
    const double sum = step + phase;
    return sum >= 1.0 ? sum - 1.0 : sum;
}

// The phase after the given number of frames, exactly as that many calls of nextLfoPhase
// would leave it, in a few operations per power-of-two range the phase passes through.
double advanceLfoPhase(double phase, double step, std::int64_t frames) noexcept;

// The phases of numFrames consecutive frames, starting with phase itself, as nextLfoPhase steps
// them; returns the phase after the last. Vectorised where the run stays inside one binade.
double lfoPhases(double phase, double step, int numFrames, double* phases) noexcept;

} // namespace quillwave
