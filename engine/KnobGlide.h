#pragma once

// The knobs' glide toward their targets: every frame, each smoothed value moves by a fixed
// fraction of the way that remains (in float, as the sound is designed). A knob whose step no
// longer changes its value has settled, and costs nothing more until its target moves.
#include "EngineParams.h"
#include "VoiceLanes.h"

#include <array>

namespace quillwave
{

// Each knob's smoothed value in each frame of a chunk, and up to the end of the chunk's last
// pack of lanes, so that the kernels can take them a pack at a time.
struct KnobFrames
{
    alignas(64) float values[EngineParams::fields.size()][kernels::maxChunkFrames];

    const float* operator[](EngineParams::Field field) const noexcept { return values[EngineParams::indexOf(field)]; }
};

class KnobGlide
{
public:
    // The bit of a knob in what advance returns.
    static constexpr unsigned bitOf(EngineParams::Field field) noexcept { return 1u << EngineParams::indexOf(field); }

    // Advances the smoothed values numFrames frames toward the targets. With frames (then
    // numFrames is at most maxChunkFrames), also writes the values of each frame there. Returns
    // the knobs (their bitOf) whose value changed on the way.
    unsigned advance(const EngineParams& target, EngineParams& smoothed, float coefficient, int numFrames, KnobFrames* frames) noexcept;

    // Every knob has settled on its target: advancing changes nothing and computes nothing.
    bool hasSettledOn(const EngineParams& target, const EngineParams& smoothed) const noexcept;

    // Forgets which knobs have settled.
    void forget() noexcept { settled = {}; }

private:
    // A step from this value toward this target changes nothing.
    struct Settled
    {
        bool known = false;
        float target = 0.0f;
        float value = 0.0f;

        bool holds(float goal, float now) const noexcept;
    };

    std::array<Settled, EngineParams::fields.size()> settled {};
};

} // namespace quillwave
