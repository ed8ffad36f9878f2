/*
 * Loads the parameter targets once per block, then alternates due MIDI events with single rendered
 * frames, so a knob change reaches the sound through the engine's per-frame smoothing.
 */
#include "ReferenceProcessor.h"

#include "ReferenceRenderer.h"

namespace quillwave::reference
{

void processBlock(ZuvavidizoPlugin& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;

    // Entry k of both arrays must describe the same parameter.
    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        plugin.engine.target.*parameterTable[k].engineValue = plugin.rawParameterValues[k]->load();

    // The buffer must have at least two channels.
    float* const left = buffer.getWritePointer(0);
    float* const right = buffer.getWritePointer(1);
    const int numSamples = buffer.getNumSamples();

    auto event = midiMessages.cbegin();
    const auto lastEvent = midiMessages.cend();

    for (int i = 0; i < numSamples; ++i)
    {
        // Events at samples 0, 0 and 5 give two calls before frame 0 and one before frame 5.
        for (; event != lastEvent && (*event).samplePosition <= i; ++event)
        {
            const auto message = *event;
            plugin.engine.handleMidiEvent(message.data, message.numBytes);
        }

        const auto frame = renderFrame(plugin.engine);
        left[i] = frame.left;
        right[i] = frame.right;
    }

    // JUCE takes what is left in this buffer as the processor's MIDI output.
    midiMessages.clear();
}

} // namespace quillwave::reference
