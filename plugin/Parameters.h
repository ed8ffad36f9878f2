#pragma once

#include "SynthEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace quillwave
{

struct ParameterSpec
{
    const char* id;
    const char* name;
    float defaultValue;
    float EngineParams::*engineValue; // where the engine takes the value
};

// The six parameters. This row order is the parameter order everywhere: the host's list, the
// state tree and the engine's parameter snapshot.
inline constexpr std::array<ParameterSpec, 6> parameterTable { {
    { "p0", "Tone", 0.5f, &EngineParams::tone },
    { "p1", "Detune", 0.5f, &EngineParams::detune },
    { "p2", "Release", 0.5f, &EngineParams::release },
    { "p3", "Level", 0.7f, &EngineParams::level },
    { "p4", "Chorus Depth", 0.48f, &EngineParams::chorusDepth },
    { "p5", "Attack", 0.25f, &EngineParams::attack },
} };

// The engine holds exactly these values, in this order, and starts from their defaults.
constexpr bool parameterTableMatchesTheEngine()
{
    if (parameterTable.size() != EngineParams::fields.size())
        return false;

    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        if (parameterTable[k].engineValue != EngineParams::fields[k]
            || EngineParams {}.*parameterTable[k].engineValue != parameterTable[k].defaultValue)
            return false;

    return true;
}

static_assert(parameterTableMatchesTheEngine(),
              "the parameter table and EngineParams must list the same values in the same order, with the same defaults");

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The whole percentage a value shows as, e.g. 48 for 0.48. Halves go to the even neighbour.
int wholePercent(float value);

// The value as a whole percentage, e.g. "48%".
juce::String formatPercent(float value, int maximumStringLength);

// The number at the start of the text, as a fraction of 100; 0 when there is none. The
// parameter clamps and snaps the result.
float parsePercent(const juce::String& text);

} // namespace quillwave
