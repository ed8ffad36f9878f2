#include "SavedState.h"

#include "NumberText.h"
#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

namespace quillwave
{
namespace
{
    // Whether the text, up to its end or its first zero byte, is well-formed UTF-8: every
    // multi-byte sequence complete, with a valid lead byte and continuation bytes only.
    bool isValidUtf8(const char* at, const char* end)
    {
        while (at != end && *at != 0)
        {
            const auto lead = static_cast<unsigned char>(*at++);
            const int continuations = lead < 0x80 ? 0 : lead < 0xC2 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1;

            if (continuations < 0 || end - at < continuations)
                return false;

            for (int i = 0; i < continuations; ++i)
                if ((static_cast<unsigned char>(*at++) & 0xC0) != 0x80)
                    return false;
        }

        return true;
    }

    bool declaresAnEntity(const char* at, const char* end)
    {
        const char declaration[] = "<!ENTITY";
        return std::search(at, end, declaration, declaration + 8,
                           [](char a, char b) { return (a >= 'a' && a <= 'z' ? char(a - 'a' + 'A') : a) == b; })
               != end;
    }

    // Every '<' that is not a closing tag, a comment, a declaration or a processing
    // instruction may start an element: the parser can nest no deeper than their number.
    int possibleElementStarts(const char* at, const char* end)
    {
        int count = 0;
        for (at = std::find(at, end, '<'); at != end; at = std::find(at + 1, end, '<'))
            if (at + 1 == end || (at[1] != '/' && at[1] != '!' && at[1] != '?'))
                ++count;
        return count;
    }

    // Whether "<?" appears anywhere after the start of the first element. (A well-formed
    // document has none there but in processing instructions: '<' never stands raw in text or
    // attribute values.)
    bool hasProcessingInstructionAfterTheProlog(const char* at, const char* end)
    {
        const char* firstElement = at;
        do
        {
            firstElement = std::find(firstElement, end, '<');
            if (firstElement != end)
                ++firstElement;
        } while (firstElement != end && (*firstElement == '?' || *firstElement == '!'));

        const char pi[] = { '<', '?' };
        return std::search(firstElement, end, pi, pi + 2) != end;
    }

    int countElements(const juce::XmlElement& element)
    {
        int count = 1;
        for (const auto* child : element.getChildIterator())
            if (! child->isTextElement())
                count += countElements(*child);
        return count;
    }

    bool repeatsAnAttribute(const juce::XmlElement& element)
    {
        std::set<juce::String> names;

        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (! names.insert(element.getAttributeName(i)).second)
                return true;

        for (const auto* child : element.getChildIterator())
            if (repeatsAnAttribute(*child))
                return true;

        return false;
    }

    // See restoreState.
    void keepParametersTheStateDoesNotName(juce::XmlElement& document, const juce::AudioProcessorValueTreeState& parameters)
    {
        static const juce::Identifier idAttribute { "id" };
        static const juce::Identifier valueAttribute { "value" };

        for (const auto& spec : parameterTable)
        {
            bool named = false;
            for (const auto* child : document.getChildIterator())
                named = named || child->getStringAttribute(idAttribute) == spec.id;

            if (named)
                continue;

            // Written as the state tree writes its own values.
            const juce::var value { parameters.getRawParameterValue(spec.id)->load() };
            auto* node = document.createNewChildElement("PARAM");
            node->setAttribute(idAttribute, spec.id);
            node->setAttribute(valueAttribute, value.toString());
        }
    }

    // See restoreState.
    void readParameterValues(juce::ValueTree& state)
    {
        static const juce::Identifier idProperty { "id" };
        static const juce::Identifier valueProperty { "value" };

        const auto namesAParameter = [](const juce::String& id)
        { return std::any_of(parameterTable.begin(), parameterTable.end(), [&id](const auto& spec) { return id == spec.id; }); };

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
} // namespace

bool isSafeToParse(const void* stateBlock, int sizeInBytes)
{
    if (stateBlock == nullptr || sizeInBytes <= 8)
        return true;

    const auto* bytes = static_cast<const std::uint8_t*>(stateBlock);
    const std::uint32_t magic = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
    const auto length = static_cast<std::int32_t>(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (std::uint32_t(bytes[7]) << 24));

    if (magic != stateBlockMagic || length <= 0)
        return true;

    const auto* text = reinterpret_cast<const char*>(bytes + 8);
    const auto* end = text + std::min(length, sizeInBytes - 8);

    return isValidUtf8(text, end) && ! declaresAnEntity(text, end) && ! hasProcessingInstructionAfterTheProlog(text, end)
           && possibleElementStarts(text, end) <= maxStateElements;
}

bool isAcceptableState(const juce::XmlElement& document)
{
    return ! repeatsAnAttribute(document) && countElements(document) <= maxStateElements;
}

void writeState(juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& block)
{
    if (const auto xml = parameters.copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
}

void restoreState(juce::AudioProcessorValueTreeState& parameters, const void* block, int sizeInBytes)
{
    if (block == nullptr || sizeInBytes <= 0 || ! isSafeToParse(block, sizeInBytes))
        return;

    const auto xml = juce::AudioProcessor::getXmlFromBinary(block, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName(parameters.state.getType().toString()))
        return;

    keepParametersTheStateDoesNotName(*xml, parameters);

    if (! isAcceptableState(*xml))
        return;

    auto state = juce::ValueTree::fromXml(*xml);
    readParameterValues(state);
    parameters.replaceState(state);
}

} // namespace quillwave
