#include "Parameters.h"

#include "NumberText.h"

#include <cmath>

namespace quillwave
{

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : parameterTable)
    {
        const auto attributes =
            juce::AudioParameterFloatAttributes().withStringFromValueFunction(formatPercent).withValueFromStringFunction(parsePercent);

        layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { spec.id, 1 }, juce::String(spec.name),
                                                               juce::NormalisableRange<float>(0.0f, 1.0f, 0.001f), spec.defaultValue,
                                                               attributes));
    }

    return layout;
}

int wholePercent(float value) { return juce::roundToInt(value * 100.0f); }

juce::String formatPercent(float value, int /*maximumStringLength*/) { return juce::String(wholePercent(value)) + "%"; }

float parsePercent(const juce::String& text)
{
    const auto percent = static_cast<float>(readNumber(text));

    // "nan" reads as a number; a NaN parameter value would stick in the engine's
    // smoothing for good, so it counts as no number at all.
    if (std::isnan(percent))
        return 0.0f;

    return percent * 0.01f;
}

} // namespace quillwave
