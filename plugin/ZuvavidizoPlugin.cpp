#include "ZuvavidizoPlugin.h"

#include "ModuleIdentity.h"
#include "NumberText.h"
#include "Panel.h"
#include "StateGuard.h"

#include <algorithm>
#include <cmath>

namespace quillwave
{
namespace
{
    bool namesAParameter(const juce::String& id)
    {
        return std::any_of(parameterTable.begin(), parameterTable.end(), [&id](const auto& spec) { return id == spec.id; });
    }

    // JUCE would read each parameter's saved text with its own number reader, which overflows
    // an int on a long exponent (undefined behaviour), once on restore and again at every save.
    // The values are read here instead and handed over as numbers. The text "nan" reads as a
    // number, and a NaN parameter value would stick in the engine's smoothing for good, so it
    // counts as no number, i.e. 0.
    void readParameterValues(juce::ValueTree& state)
    {
        static const juce::Identifier idProperty { "id" };
        static const juce::Identifier valueProperty { "value" };

        for (auto child : state)
        {
            const auto& text = child.getProperty(valueProperty);

            if (text.isString() && namesAParameter(child.getProperty(idProperty).toString()))
            {
                const double value = readNumber(text.toString());
                child.setProperty(valueProperty, std::isnan(value) ? 0.0 : value, nullptr);
            }
        }
    }

    // A parameter that a restored state does not name keeps its current value. JUCE would
    // append an empty node for it and so reset it to its default; appending the node with the
    // current value keeps the value now and saves it with the next state.
    void keepParametersTheStateDoesNotName(juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters)
    {
        static const juce::Identifier idAttribute { "id" };
        static const juce::Identifier valueAttribute { "value" };

        for (const auto& spec : parameterTable)
        {
            bool named = false;
            for (const auto* child : root.getChildIterator())
                named = named || child->getStringAttribute(idAttribute) == spec.id;

            if (named)
                continue;

            // Written as the state tree writes its own values.
            const juce::var value { parameters.getRawParameterValue(spec.id)->load() };
            auto* node = root.createNewChildElement("PARAM");
            node->setAttribute(idAttribute, spec.id);
            node->setAttribute(valueAttribute, value.toString());
        }
    }
} // namespace

ZuvavidizoPlugin::ZuvavidizoPlugin()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState(*this, nullptr, juce::Identifier("ZuvavidizoState"), createParameterLayout())
{
    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        rawParameterValues[k] = parameterState.getRawParameterValue(parameterTable[k].id);
}

ZuvavidizoPlugin::~ZuvavidizoPlugin() = default;

const juce::String ZuvavidizoPlugin::getName() const { return identity::productName; }

void ZuvavidizoPlugin::snapshotParameters() noexcept
{
    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        engine.target.*parameterTable[k].engineValue = rawParameterValues[k]->load();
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
    const juce::ScopedNoDenormals noDenormals;

    snapshotParameters();

    float* const left = buffer.getWritePointer(0);
    float* const right = buffer.getWritePointer(1);
    const int numSamples = buffer.getNumSamples();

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

double ZuvavidizoPlugin::getTailLengthSeconds() const { return 6.0; }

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

void ZuvavidizoPlugin::getStateInformation(juce::MemoryBlock& destData)
{
    if (const auto xml = parameterState.copyState().createXml())
        copyXmlToBinary(*xml, destData);
}

void ZuvavidizoPlugin::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || ! isSafeToParse(data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary(data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName(parameterState.state.getType().toString()))
        return;

    keepParametersTheStateDoesNotName(*xml, parameterState);

    if (! isAcceptableState(*xml))
        return;

    auto state = juce::ValueTree::fromXml(*xml);
    readParameterValues(state);
    parameterState.replaceState(state);
}

bool ZuvavidizoPlugin::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // No audio input, and exactly a stereo main output. Further buses are not looked at.
    return layouts.getMainInputChannelSet().size() == 0
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

} // namespace quillwave

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new quillwave::ZuvavidizoPlugin(); }
