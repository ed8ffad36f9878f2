#include "LfoPhase.h"

#include <cmath>

namespace quillwave
{

double advanceLfoPhase(double phase, double step, std::int64_t frames) noexcept
{
    while (frames > 0)
    {
        // Inside one binade [2^(e-1), 2^e) every double is a multiple of the same ulp u, so from
        // any phase there, phase + step rounds to phase + the same multiple of u, as long as the
        // sum stays in the binade and step does not lie exactly halfway between two multiples
        // of u (then the even neighbour wins and the stride alternates). Such runs are jumped.
        if (phase > 0.0)
        {
            int exponent = 0;
            static_cast<void>(std::frexp(phase, &exponent));
            const double top = std::ldexp(1.0, exponent);
            const double ulp = std::ldexp(1.0, exponent - 53);
            const double stride = (step + phase) - phase; // exact, while step + phase < top
            const double remainder = step - stride;       // exact: stride is within an ulp of step

            if (step + phase < top && stride > 0.0 && std::fabs(remainder) != 0.5 * ulp)
            {
                // Each jumped step starts at least an ulp and a stride below the top.
                const double room = (top - ulp - step - phase) / stride - 1.0;
                const std::int64_t count = room >= double(frames) ? frames : room >= 1.0 ? std::int64_t(room) : 0;

                if (count > 0)
                {
                    phase += double(count) * stride; // exact: a multiple of u inside the binade
                    frames -= count;
                    continue;
                }
            }
        }

        phase = nextLfoPhase(phase, step);
        --frames;
    }

    return phase;
}

} // namespace quillwave
