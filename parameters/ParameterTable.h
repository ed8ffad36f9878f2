#pragma once

// The six parameters as hosts, the editor and the saved state know them, each with the engine
// value it drives. Below both the plug-in and the editor, which read it; plain C++.
#include "EngineParams.h"

#include <array>
#include <cstddef>

namespace quillwave
{

struct ParameterSpec
{
    // A parameter starts where the engine starts: its default is the engine's initial value.
    constexpr ParameterSpec(const char* parameterId, const char* parameterName, float EngineParams::*value)
        : id(parameterId), name(parameterName), defaultValue(EngineParams {}.*value), engineValue(value)
    {
    }

    const char* id;
    const char* name;
    float defaultValue;
    float EngineParams::*engineValue; // where the engine takes the value
};

// The six parameters. This row order is the parameter order everywhere: the host's list, the
// state tree and the engine's parameter snapshot. The defaults are EngineParams' initial values.
inline constexpr std::array<ParameterSpec, EngineParams::fields.size()> parameterTable { {
    { "p0", "Tone", &EngineParams::tone },
    { "p1", "Detune", &EngineParams::detune },
    { "p2", "Release", &EngineParams::release },
    { "p3", "Level", &EngineParams::level },
    { "p4", "Chorus Depth", &EngineParams::chorusDepth },
    { "p5", "Attack", &EngineParams::attack },
} };

// The engine holds exactly these values, in this order.
constexpr bool parameterTableMatchesTheEngine()
{
    if (parameterTable.size() != EngineParams::fields.size())
        return false;

    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        if (parameterTable[k].engineValue != EngineParams::fields[k])
            return false;

    return true;
}

static_assert(parameterTableMatchesTheEngine(), "the parameter table and EngineParams must list the same values in the same order");

// The row of the parameter that drives an engine value, e.g. parameterFor(&EngineParams::tone).
constexpr const ParameterSpec& parameterFor(float EngineParams::*value)
{
    for (const auto& row : parameterTable)
        if (row.engineValue == value)
            return row;
    throw "no parameter drives this engine value"; // at compile time: an error
}

} // namespace quillwave
