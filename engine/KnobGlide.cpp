/*
 * Moves each smoothed parameter toward its target frame by frame until float rounding swallows the
 * step. The target and value of that moment are recorded, and advance and hasSettledOn compare
 * them bit for bit, so a settled knob skips the loop until either one differs.
 */
#include "KnobGlide.h"

#include "SameBits.h"
#include "simd/VoiceKernel.h"

#include <algorithm>

namespace quillwave
{
bool KnobGlide::Settled::holds(float goal, float now) const noexcept { return known && sameBits(target, goal) && sameBits(value, now); }

bool KnobGlide::hasSettledOn(const EngineParams& target, const EngineParams& smoothed) const noexcept
{
    for (std::size_t k = 0; k < EngineParams::fields.size(); ++k)
        if (! settled[k].holds(target.*EngineParams::fields[k], smoothed.*EngineParams::fields[k]))
            return false;
    return true;
}

unsigned KnobGlide::advance(const EngineParams& target, EngineParams& smoothed, float coefficient, int numFrames,
                            KnobFrames* frames) noexcept
{
    unsigned moved = 0;
    // Rounds up to whole packs: with 8 lanes, 13 frames would become 16.
    const int paddedFrames = (numFrames + kernels::numLanes - 1) / kernels::numLanes * kernels::numLanes;

    for (std::size_t k = 0; k < EngineParams::fields.size(); ++k)
    {
        // A local copy: the frames written below could alias the smoothed value, which would
        // then go through memory on every frame of the glide's serial chain.
        float value = smoothed.*EngineParams::fields[k];
        const float goal = target.*EngineParams::fields[k];
        Settled& knob = settled[k];
        int f = 0;

        if (! knob.holds(goal, value))
        {
            for (; f < numFrames; ++f)
            {
                const float next = (goal - value) * coefficient + value;
                if (sameBits(next, value))
                {
                    // The value may rest just short of the goal, so both are recorded. The
                    // coefficient is not, so a record holds only for the coefficient it was made
                    // with.
                    knob = { true, goal, value };
                    break;
                }

                value = next;
                moved |= 1u << k;
                if (frames != nullptr)
                    frames->values[k][f] = value;
            }
        }

        // Here f is the first frame not yet written: 0 for a settled knob, numFrames after a full
        // glide, which leaves only the padding to fill.
        smoothed.*EngineParams::fields[k] = value;
        if (frames != nullptr)
            std::fill(frames->values[k] + f, frames->values[k] + paddedFrames, value);
    }

    return moved;
}

} // namespace quillwave
