/*
 * Builds one JUCE float parameter per table row, in table order, as the layout from which the
 * processor's constructor makes its parameter state.
 */
#include "Parameters.h"

#include "NumberText.h"

namespace quillwave
{

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : parameterTable)
    {
        const auto attributes =
            juce::AudioParameterFloatAttributes().withStringFromValueFunction(formatPercent).withValueFromStringFunction(parsePercent);

        // The range clamps and snaps what parsePercent returns: typed "48.26" gives 0.4826, stored
        // as 0.483 and shown as "48%".
        layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { spec.id, 1 }, juce::String(spec.name),
                                                               juce::NormalisableRange<float>(0.0f, 1.0f, 0.001f), spec.defaultValue,
                                                               attributes));
    }

    return layout;
}

} // namespace quillwave
