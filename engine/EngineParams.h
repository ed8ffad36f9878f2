#pragma once

#include <array>
#include <cstddef>

namespace quillwave
{

// The six parameter values, 0..1, in parameter order.
struct EngineParams
{
    float tone = 0.5f;
    float detune = 0.5f;
    float release = 0.5f;
    float level = 0.7f;
    float chorusDepth = 0.48f;
    float attack = 0.25f;

    using Field = float EngineParams::*;

    // The fields in parameter order, for work done on all six alike: the one count of the
    // parameters, which every other list of them takes its size from.
    static constexpr std::array fields {
        &EngineParams::tone,  &EngineParams::detune,      &EngineParams::release,
        &EngineParams::level, &EngineParams::chorusDepth, &EngineParams::attack,
    };

    // A field's place in parameter order.
    static constexpr std::size_t indexOf(Field field) noexcept
    {
        std::size_t k = 0;
        while (k < fields.size() && fields[k] != field)
            ++k;
        return k;
    }
};

} // namespace quillwave
