#include "LfoPhase.h"

#include <cmath>

namespace quillwave
{

namespace
{
    // Inside one binade [2^(e-1), 2^e) every double is a multiple of the same ulp u, so from any
    // phase there, phase + step rounds to phase + the same multiple of u (the stride), as long as
    // the sum stays in the binade and step does not lie exactly halfway between two multiples of
    // u (then the even neighbour wins and the stride alternates). Returns how many steps from
    // phase are sure to keep the stride (at most limit), and the stride.
    std::int64_t stepsWithSameStride(double phase, double step, std::int64_t limit, double& stride) noexcept
    {
        if (phase <= 0.0)
            return 0;

        int exponent = 0;
        static_cast<void>(std::frexp(phase, &exponent));
        const double top = std::ldexp(1.0, exponent);
        const double ulp = std::ldexp(1.0, exponent - 53);
        stride = (step + phase) - phase;        // exact, while step + phase < top
        const double remainder = step - stride; // exact: stride is within an ulp of step

        if (! (step + phase < top && stride > 0.0 && std::fabs(remainder) != 0.5 * ulp))
            return 0;

        // Each of these steps starts at least an ulp and a stride below the top.
        const double room = (top - ulp - step - phase) / stride - 1.0;
        return room >= double(limit) ? limit : room >= 1.0 ? std::int64_t(room) : 0;
    }
} // namespace

double advanceLfoPhase(double phase, double step, std::int64_t frames) noexcept
{
    while (frames > 0)
    {
        double stride = 0.0;
        if (const auto count = stepsWithSameStride(phase, step, frames, stride); count > 0)
        {
            phase += double(count) * stride; // exact: a multiple of u inside the binade
            frames -= count;
        }
        else
        {
            phase = nextLfoPhase(phase, step);
            --frames;
        }
    }

    return phase;
}

double lfoPhases(double phase, double step, int numFrames, double* phases) noexcept
{
    double stride = 0.0;
    if (stepsWithSameStride(phase, step, numFrames, stride) == numFrames)
    {
        for (int f = 0; f < numFrames; ++f)
            phases[f] = phase + double(f) * stride;
        return phase + double(numFrames) * stride;
    }

    for (int f = 0; f < numFrames; ++f)
    {
        phases[f] = phase;
        phase = nextLfoPhase(phase, step);
    }

    return phase;
}

} // namespace quillwave
