/*
 * Stores the processor's state as Base64 text under one settings key and hands it back at the next
 * start.
 */
#include "KnobMemory.h"

#include "SavedState.h"

namespace quillwave::standalone::KnobMemory
{

void save(juce::AudioProcessor& processor, juce::PropertySet& settings)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    settings.setValue(settingsKey, state.toBase64Encoding());
}

void restore(juce::AudioProcessor& processor, const juce::PropertySet& settings)
{
    const auto text = settings.getValue(settingsKey);
    juce::MemoryBlock state;
    // Without a stored value the text is empty, no state comes out, and the processor keeps its
    // current knobs.
    if (isDecodableStateText(text) && state.fromBase64Encoding(text) && state.getSize() > 0)
        processor.setStateInformation(state.getData(), int(state.getSize()));
}

} // namespace quillwave::standalone::KnobMemory
