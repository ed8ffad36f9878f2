#pragma once

// The parameters as JUCE holds them: the table's six made into the processor's parameters.
#include "NumberText.h"
#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillwave
{

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace quillwave
