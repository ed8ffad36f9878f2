#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace quillwave
{

struct ParameterSpec
{
    const char* id;
    const char* name;
    float defaultValue;
};

// The six parameters. This row order is the parameter order everywhere: the host's list, the
// state tree and the engine's parameter snapshot.
inline constexpr std::array<ParameterSpec, 6> parameterTable { {
    { "p0", "Tone", 0.5f },
    { "p1", "Detune", 0.5f },
    { "p2", "Release", 0.5f },
    { "p3", "Level", 0.7f },
    { "p4", "Chorus Depth", 0.48f },
    { "p5", "Attack", 0.25f },
} };

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The whole percentage a value shows as, e.g. 48 for 0.48. Halves go to the even neighbour.
int wholePercent(float value);

// The value as a whole percentage, e.g. "48%".
juce::String formatPercent(float value, int maximumStringLength);

// The number at the start of the text, as a fraction of 100; 0 when there is none. The
// parameter clamps and snaps the result.
float parsePercent(const juce::String& text);

} // namespace quillwave
