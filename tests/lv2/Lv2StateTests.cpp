// The LV2 bundle's saved state, through JUCE's LV2 hosting: Ardour 7's Lua cannot set an LV2
// plug-in's knobs, so the round trip a host makes is made here.
#include "PluginBundle.h"
#include "StateBlock.h"
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

namespace
{
// Gives each test its own loaded bundle, with helpers that read and rewrite the one quoted text in
// the host's state that belongs to the processor. Instances are locals of the test bodies, so they
// are gone before the bundle is.
struct Lv2StateTest : ::testing::Test
{
    quillwave::render::PluginBundle bundle { juce::File(QUILLWAVE_LV2_BUNDLE) };

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto instance = bundle.createInstance(48000.0, 512);
        instance->prepareToPlay(48000.0, 512);
        return instance;
    }

    // Looks a knob up by the name a host would show. An unknown name throws, so a renamed
    // parameter fails the test with a message. The instance keeps ownership of what is returned.
    static juce::AudioProcessorParameter& parameter(juce::AudioPluginInstance& instance, const char* name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName(64) == name)
                return *p;
        throw std::runtime_error(std::string("no parameter ") + name);
    }

    // The host hands changes over, and hears of the plug-in's own, with the next block.
    static void runOneBlock(juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> audio(2, 64);
        juce::MidiBuffer midi;
        instance.processBlock(audio, midi);
    }

    // JUCE's LV2 hosting writes its state as text, so the bytes can be read as a string.
    static juce::String saved(juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation(state);
        return state.toString();
    }

    // The processor's own state block, which the plug-in stores in the host's state as text.
    static juce::MemoryBlock processorStateIn(const juce::String& hostState)
    {
        // Cuts in three steps: past the key, past the opening quote, then up to the closing one.
        // For :StateString> "3.abcd" this leaves 3.abcd. If the key is missing, the text and so
        // the block come out empty.
        const auto text = hostState.fromFirstOccurrenceOf(":StateString>", false, false)
                              .fromFirstOccurrenceOf("\"", false, false)
                              .upToFirstOccurrenceOf("\"", false, false);
        juce::MemoryBlock block;
        // MemoryBlock has its own text format, the byte count and a dot before the encoded
        // characters, so an ordinary Base64 decoder would not do.
        block.fromBase64Encoding(text);
        return block;
    }

    // Swaps only what stands between the quotes and leaves the rest of the host's state alone.
    // With the quotes at 10 and 15, the four characters from 11 on are replaced. The quote is
    // searched for from the key onward, since other entries may be quoted too.
    static juce::String withStateText(const juce::String& hostState, const juce::String& text)
    {
        const auto start = hostState.indexOf(":StateString>");
        const auto open = hostState.indexOfChar(start, '"');
        const auto close = hostState.indexOfChar(open + 1, '"');
        return hostState.replaceSection(open + 1, close - open - 1, text);
    }

    static juce::String withProcessorState(const juce::String& hostState, const juce::MemoryBlock& block)
    {
        return withStateText(hostState, block.toBase64Encoding());
    }
};
} // namespace

TEST_F(Lv2StateTest, TheHostsStateHoldsTheVst3sStateBytesAndRestoresTheKnobs)
{
    auto original = load();
    parameter(*original, "Tone").setValueNotifyingHost(0.3f);
    parameter(*original, "Level").setValueNotifyingHost(0.9f);
    // The new values travel with this block, so it has to run before the state is saved.
    runOneBlock(*original);
    const auto state = saved(*original);

    // The same block the processor writes for these values, as the VST3 saves it.
    quillwave::ZuvavidizoPlugin reference;
    reference.parameterState.getParameter(quillwave::parameterFor(&quillwave::EngineParams::tone).id)->setValueNotifyingHost(0.3f);
    reference.parameterState.getParameter(quillwave::parameterFor(&quillwave::EngineParams::level).id)->setValueNotifyingHost(0.9f);
    juce::MemoryBlock expected;
    reference.getStateInformation(expected);
    EXPECT_EQ(processorStateIn(state), expected);

    // A new instance starts from the defaults, so 0.3 and 0.9 can only come from the state. Attack
    // was not touched and stays at its default of 0.25.
    auto restored = load();
    restored->setStateInformation(state.toRawUTF8(), int(state.getNumBytesAsUTF8()));
    runOneBlock(*restored);
    EXPECT_FLOAT_EQ(parameter(*restored, "Tone").getValue(), 0.3f);
    EXPECT_FLOAT_EQ(parameter(*restored, "Level").getValue(), 0.9f);
    EXPECT_FLOAT_EQ(parameter(*restored, "Attack").getValue(), 0.25f);
}

TEST_F(Lv2StateTest, WhatTheHostHandsBackPassesTheProcessorsStateGuard)
{
    using quillwave::testing::stateBlock;

    auto instance = load();
    parameter(*instance, "Tone").setValueNotifyingHost(0.3f);
    // Puts 0.3 into the plug-in, the value that the refused blocks below must leave in place.
    runOneBlock(*instance);
    const auto good = saved(*instance);

    // Refused blocks leave Tone at 0.3; the last, sound one sets it.
    const struct
    {
        const char* name;
        juce::MemoryBlock block;
        // What Tone must read afterwards. The ID p0 is Tone's, so a refused block that got through
        // would show up as a value other than 0.3.
        float tone;
    } cases[] = {
        { "not a state block", juce::MemoryBlock("garbage", 7), 0.3f },
        { "another root", stateBlock(R"(<OtherState><PARAM id="p0" value="0.9"/></OtherState>)"), 0.3f },
        { "a repeated attribute", stateBlock(R"(<ZuvavidizoState><PARAM id="p0" value="0.9" value="0.1"/></ZuvavidizoState>)"), 0.3f },
        { "a processing instruction inside an element, on which JUCE's parser never returns",
          stateBlock(R"(<ZuvavidizoState><PARAM id="p0" value="0.9"/><?x?>text</ZuvavidizoState>)"), 0.3f },
        { "a sound state", stateBlock(R"(<ZuvavidizoState><PARAM id="p0" value="0.9"/></ZuvavidizoState>)"), 0.9f },
    };

    // The cases share one instance, and each refusal relies on the 0.3 still being there. A sound
    // state placed earlier would leave 0.9 behind for the cases after it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the processor's block is replaced, so the text around it is still what the host
        // itself wrote.
        const auto handedBack = withProcessorState(good, c.block);
        instance->setStateInformation(handedBack.toRawUTF8(), int(handedBack.getNumBytesAsUTF8()));
        runOneBlock(*instance);
        EXPECT_FLOAT_EQ(parameter(*instance, "Tone").getValue(), c.tone);
    }
}

TEST_F(Lv2StateTest, KeepsTheKnobsWhenTheHostsTextClaimsMoreBytesThanItHolds)
{
    auto instance = load();
    parameter(*instance, "Tone").setValueNotifyingHost(0.3f);
    runOneBlock(*instance);

    // Regression: JUCE's LV2 client asked for 16 exabytes for a negative size, which ended the host.
    const auto handedBack = withStateText(saved(*instance), "-1.AAAA");
    // The number before the dot is the byte count, so this text claims a size of -1 for its four
    // characters.
    instance->setStateInformation(handedBack.toRawUTF8(), int(handedBack.getNumBytesAsUTF8()));
    runOneBlock(*instance);

    // Getting this far shows that the host survived, and 0.3 shows that the text was dropped and
    // not taken as a state full of defaults.
    EXPECT_FLOAT_EQ(parameter(*instance, "Tone").getValue(), 0.3f);
}
