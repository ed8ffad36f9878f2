#include "ZuvavidizoPlugin.h"

#include "ModuleIdentity.h"
#include "Panel.h"
#include "SavedState.h"
#include "VoiceDesign.h"

namespace quillwave
{

ZuvavidizoPlugin::ZuvavidizoPlugin()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState(*this, nullptr, juce::Identifier(stateRootTag), createParameterLayout())
{
    for (std::size_t k = 0; k < parameterTable.size(); ++k)
    {
        rawParameterValues[k] = parameterState.getRawParameterValue(parameterTable[k].id);
        parameters[k] = dynamic_cast<juce::AudioParameterFloat*>(parameterState.getParameter(parameterTable[k].id));
        jassert(parameters[k] != nullptr);
    }

    // The parameter state copies the parameters' values into its tree on a timer of its own,
    // twice a second or more for as long as the plug-in lives, changed or not. Nothing reads
    // that tree between saves, and a save copies the values itself (copyState), so the timer
    // only wakes the machine: it is stopped. (It is a private base of the state, which only a
    // C-style cast reaches.)
    ((juce::Timer&) parameterState).stopTimer();
}

ZuvavidizoPlugin::~ZuvavidizoPlugin() = default;

const juce::String ZuvavidizoPlugin::getName() const { return identity::productName; }

void ZuvavidizoPlugin::snapshotParameters() noexcept
{
    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        engine.target.*parameterTable[k].engineValue = parameters[k]->get();
}

void ZuvavidizoPlugin::prepareToPlay(double sampleRate, int /*maximumExpectedSamplesPerBlock*/)
{
    snapshotParameters();
    engine.prepare(sampleRate);
}

void ZuvavidizoPlugin::releaseResources() { engine.reset(); }

void ZuvavidizoPlugin::reset() { engine.reset(); }

void ZuvavidizoPlugin::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    snapshotParameters();

    float* const left = buffer.getWritePointer(0);
    float* const right = buffer.getWritePointer(1);
    const int numSamples = buffer.getNumSamples();

    // At rest, with nothing to play, the block computes nothing that a denormal could touch: it
    // is spared the guard's two writes of the floating-point control register.
    if (midiMessages.isEmpty() && engine.isAtRest())
    {
        engine.rest(left, right, numSamples);
        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    // Each event is applied just before the frame of its own sample: the block is rendered in
    // runs between event positions. Events at or after the block's end are dropped.
    int rendered = 0;

    if (numSamples > 0)
    {
        for (const auto event : midiMessages)
        {
            if (event.samplePosition >= numSamples)
                break;

            if (event.samplePosition > rendered)
            {
                engine.render(left + rendered, right + rendered, event.samplePosition - rendered);
                rendered = event.samplePosition;
            }

            engine.handleMidiEvent(event.data, event.numBytes);
        }

        engine.render(left + rendered, right + rendered, numSamples - rendered);
    }

    midiMessages.clear();
}

double ZuvavidizoPlugin::getTailLengthSeconds() const { return design::tailSeconds; }

bool ZuvavidizoPlugin::acceptsMidi() const { return true; }

bool ZuvavidizoPlugin::producesMidi() const { return false; }

bool ZuvavidizoPlugin::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* ZuvavidizoPlugin::createEditor() { return new Panel(*this, parameterState); }

bool ZuvavidizoPlugin::hasEditor() const { return true; }

int ZuvavidizoPlugin::getNumPrograms() { return 1; }

int ZuvavidizoPlugin::getCurrentProgram() { return 0; }

void ZuvavidizoPlugin::setCurrentProgram(int /*index*/) {}

const juce::String ZuvavidizoPlugin::getProgramName(int /*index*/) { return {}; }

void ZuvavidizoPlugin::changeProgramName(int /*index*/, const juce::String& /*newName*/) {}

void ZuvavidizoPlugin::getStateInformation(juce::MemoryBlock& destData) { writeState(parameterState, destData); }

void ZuvavidizoPlugin::setStateInformation(const void* data, int sizeInBytes) { restoreState(parameterState, data, sizeInBytes); }

bool ZuvavidizoPlugin::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // No audio input, and exactly a stereo main output. Further buses are not looked at.
    return layouts.getMainInputChannelSet().size() == 0 && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

} // namespace quillwave

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new quillwave::ZuvavidizoPlugin(); }
