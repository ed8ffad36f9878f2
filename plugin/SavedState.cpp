/*
 * Turns the parameter tree into a framed XML block and back, and lets a block touch the live
 * parameters only in the last step of a restore. The raw bytes are checked first, then the parsed
 * root tag, then the document with nodes added for the parameters it lacks. The tree built from it
 * has its numbers converted before it replaces the live state, so a return at an earlier step
 * leaves the parameters alone. The check of base-64 text stands apart from this path.
 */
#include "SavedState.h"

#include "NumberText.h"
#include "Parameters.h"
#include "XmlGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

namespace quillwave
{
namespace
{
    // Counts the element itself and everything nested in it except text, so a root with six empty
    // PARAM children gives 7.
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
        // A new set for each element: a name may recur in a parent and its child, but not twice in
        // one element.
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
            // Only direct children of the root count, whatever their tag.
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

        // A ValueTree is a handle to a shared node, so setting a property on this copy changes
        // `state` itself.
        for (auto child : state)
        {
            const auto& text = child.getProperty(valueProperty);

            if (text.isString() && namesAParameter(child.getProperty(idProperty).toString()))
            {
                // `text` refers to the property inside the tree, so it is read before setProperty
                // replaces it.
                const double value = readNumber(text.toString());
                child.setProperty(valueProperty, std::isnan(value) ? 0.0 : value, nullptr);
            }
        }
    }
} // namespace

bool isSafeToParse(const void* stateBlock, int sizeInBytes)
{
    if (stateBlock == nullptr || sizeInBytes <= stateHeaderSize)
        return true;

    const auto* bytes = static_cast<const std::uint8_t*>(stateBlock);
    const std::uint32_t magic = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
    const auto length = static_cast<std::int32_t>(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (std::uint32_t(bytes[7]) << 24));

    if (magic != stateBlockMagic || length <= 0)
        return true;

    const auto* text = reinterpret_cast<const char*>(bytes + stateHeaderSize);
    // The stated length is cut to the bytes present: a length of 500 in a 108-byte block examines
    // 100 bytes.
    return isSafeToParseAsXml(text, text + std::min(length, sizeInBytes - stateHeaderSize), maxStateElements);
}

bool isAcceptableState(const juce::XmlElement& document)
{
    return ! repeatsAnAttribute(document) && countElements(document) <= maxStateElements;
}

bool isDecodableStateText(juce::StringRef text)
{
    // JUCE's decoder takes every character from '+' to 'z' for six bits, and skips the rest.
    constexpr juce::juce_wchar firstDigit = '+', lastDigit = 'z';
    constexpr int longestSize = 10; // digits of the largest int

    auto at = text.text;
    std::int64_t size = 0;
    int sizeDigits = 0;

    for (; ! at.isEmpty() && *at != '.'; ++at)
    {
        // This also refuses a sign or a space. Ten digits at most keep `size` far inside 64 bits;
        // the int limit is tested after the loop.
        if (*at < '0' || *at > '9' || ++sizeDigits > longestSize)
            return false;
        size = size * 10 + (*at - '0');
    }

    if (at.isEmpty() || sizeDigits == 0 || size > std::numeric_limits<int>::max())
        return false;

    std::int64_t digits = 0;
    for (++at; ! at.isEmpty(); ++at)
        if (*at >= firstDigit && *at <= lastDigit)
            ++digits;

    // Eight bits for each byte against six for each digit: 3 bytes need 24 bits, so 4 digits are
    // enough and 3, with 18 bits, are not.
    return size * 8 <= digits * 6;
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

    // Nodes are added before the elements are counted, because they count towards the limit too:
    // 252 elements that name no parameter grow to 258 and are refused.
    keepParametersTheStateDoesNotName(*xml, parameters);

    if (! isAcceptableState(*xml))
        return;

    auto state = juce::ValueTree::fromXml(*xml);
    // Has to precede replaceState, which hands the values to the parameters. It also turns the
    // values just added as text into numbers.
    readParameterValues(state);
    parameters.replaceState(state);
}

} // namespace quillwave
