/*
 * Pins down what the plugin tells a host about itself: its bus layouts, fixed properties, single
 * program, editors and parameter list. Each test gets its own instance from makePlugin, which goes
 * through createPluginFilter as a JUCE plugin wrapper does. No audio is processed here. The
 * parameter tests rely on parameterTable and check that its order, the plugin's parameter list and
 * the cached value pointers agree.
 */
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillwave
{
namespace
{
    using Layout = juce::AudioProcessor::BusesLayout;
    using Set = juce::AudioChannelSet;

    // One bus arrangement and the expected answer. An empty list means that there is no bus at
    // all, which is a different layout from one disabled bus.
    struct BusCase
    {
        const char* name;
        std::vector<Set> inputs;
        std::vector<Set> outputs;
        bool supported;
    };

    Layout makeLayout(const BusCase& c)
    {
        Layout layout;
        for (const auto& set : c.inputs)
            layout.inputBuses.add(set);
        for (const auto& set : c.outputs)
            layout.outputBuses.add(set);
        return layout;
    }

    std::unique_ptr<ZuvavidizoPlugin> makePlugin()
    {
        // The factory returns a raw pointer that the caller owns, so it goes into a unique_ptr at
        // once.
        std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
        EXPECT_NE(dynamic_cast<ZuvavidizoPlugin*>(processor.get()), nullptr);
        // Ownership moves from the base pointer to the derived one: release() gives it up without
        // deleting, and the new unique_ptr takes the same object.
        return std::unique_ptr<ZuvavidizoPlugin>(dynamic_cast<ZuvavidizoPlugin*>(processor.release()));
    }
} // namespace

TEST(Processor, AcceptsOnlyStereoOutputWithoutInput)
{
    // A disabled input counts as no input, and only the first output bus has to be stereo. The
    // channel count alone does not decide: two discrete channels are refused although there are
    // two of them, because the set is not the left and right pair.
    const BusCase cases[] = {
        { "stereo out, no input bus", {}, { Set::stereo() }, true },
        { "stereo out, disabled input", { Set::disabled() }, { Set::stereo() }, true },
        { "stereo out, later buses ignored", {}, { Set::stereo(), Set::mono() }, true },
        { "mono out", {}, { Set::mono() }, false },
        { "5.1 out", {}, { Set::create5point1() }, false },
        { "two discrete channels out", {}, { Set::discreteChannels(2) }, false },
        { "mono out, disabled input", { Set::disabled() }, { Set::mono() }, false },
        { "mono input, stereo out", { Set::mono() }, { Set::stereo() }, false },
        { "stereo input, stereo out", { Set::stereo() }, { Set::stereo() }, false },
        { "no output bus", {}, {}, false },
        { "disabled output", {}, { Set::disabled() }, false },
    };

    const auto plugin = makePlugin();

    for (const auto& c : cases)
    {
        const auto layout = makeLayout(c);
        // Only asks the question and does not apply the layout, so one instance can serve all the
        // cases.
        EXPECT_EQ(plugin->isBusesLayoutSupported(layout), c.supported) << c.name;
    }
}

TEST(Processor, StartsWithOneStereoOutputBus)
{
    const auto plugin = makePlugin();

    // The argument of getBusCount is true for inputs and false for outputs.
    EXPECT_EQ(plugin->getBusCount(true), 0);
    // ASSERT stops the test here if the bus is absent, since the lines below dereference it.
    ASSERT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(plugin->getBus(false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE(plugin->getBus(false, 0)->isEnabledByDefault());
    EXPECT_FALSE(plugin->canAddBus(false));
    EXPECT_FALSE(plugin->canRemoveBus(false));
}

TEST(Processor, GivesConstantAnswers)
{
    const auto plugin = makePlugin();

    EXPECT_EQ(plugin->getName(), "Quillwave");
    // The tail is in seconds. A host may use it to decide how long to keep processing after the
    // input ends, so a change in the sound's longest decay may need a change here as well.
    EXPECT_EQ(plugin->getTailLengthSeconds(), 6.0);
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_FALSE(plugin->isMidiEffect());
    EXPECT_TRUE(plugin->hasEditor());
    EXPECT_FALSE(plugin->supportsDoublePrecisionProcessing());
    EXPECT_FALSE(plugin->supportsMPE());
    EXPECT_EQ(plugin->getBypassParameter(), nullptr);
}

TEST(Processor, HasOneFixedUnnamedProgram)
{
    const auto plugin = makePlugin();

    EXPECT_EQ(plugin->getNumPrograms(), 1);

    // Indexes outside the valid range must be harmless too: whatever is selected, the current
    // program stays 0 and the name stays empty.
    for (const int index : { 0, 1, 7, -1 })
    {
        plugin->setCurrentProgram(index);
        EXPECT_EQ(plugin->getCurrentProgram(), 0) << index;
        EXPECT_EQ(plugin->getProgramName(index), juce::String()) << index;
    }

    // Renaming is accepted but has no effect.
    plugin->changeProgramName(0, "Lead");
    EXPECT_EQ(plugin->getProgramName(0), juce::String());
}

TEST(Processor, CreatesANewEditorAtEveryCall)
{
    const auto plugin = makePlugin();

    // createEditor is called directly because createEditorIfNeeded would hand back an editor that
    // is already active. The editors are declared after the plugin and so are destroyed before it,
    // as they must be, since an editor refers to its processor.
    const std::unique_ptr<juce::AudioProcessorEditor> first { plugin->createEditor() };
    const std::unique_ptr<juce::AudioProcessorEditor> second { plugin->createEditor() };

    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
}

TEST(Processor, RawParameterValuesPointAtTheDefaultsOnTheGrid)
{
    // The 0.001 grid in single precision: 0.7 and 0.48 land one step above their float literals.
    const float expected[] = { 0.5f, 0.5f, 0.5f, 0.70000005f, 0.48000002f, 0.25f };

    const auto plugin = makePlugin();

    // The comparison is exact and not within a tolerance, so a change in how defaults are snapped
    // to the grid would fail here.
    for (std::size_t k = 0; k < parameterTable.size(); ++k)
    {
        ASSERT_NE(plugin->rawParameterValues[k], nullptr);
        // The cached pointer must be the very atomic that the parameter state updates. A copy with
        // the right value would pass the next check but never follow a change.
        EXPECT_EQ(plugin->rawParameterValues[k], plugin->parameterState.getRawParameterValue(parameterTable[k].id));
        EXPECT_EQ(plugin->rawParameterValues[k]->load(), expected[k]) << parameterTable[k].id;
    }
}

TEST(Processor, ListsTheSixParametersInTableOrder)
{
    const auto plugin = makePlugin();
    const auto& parameters = plugin->getParameters();

    // The loop indexes both lists up to 5, so a different size has to end the test first.
    ASSERT_EQ(parameters.size(), 6);

    for (int k = 0; k < 6; ++k)
    {
        // The range is a member of AudioParameterFloat and not of the base class, hence the cast.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*>(parameters[k]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), parameterTable[(size_t) k].id);
        EXPECT_EQ(parameter->getName(100), parameterTable[(size_t) k].name);
        // JUCE uses the version hint to order Audio Unit parameters, so changing it for an
        // existing parameter can disturb sessions saved in hosts.
        EXPECT_EQ(parameter->getVersionHint(), 1);
        EXPECT_EQ(parameter->getLabel(), juce::String());
        EXPECT_TRUE(parameter->isAutomatable());
        EXPECT_FALSE(parameter->isMetaParameter());
        EXPECT_FALSE(parameter->isDiscrete());
        EXPECT_EQ(parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // A linear range from 0 to 1 makes normalised and plain values the same number. Code that
        // passes one for the other depends on these four settings.
        EXPECT_EQ(parameter->range.start, 0.0f);
        EXPECT_EQ(parameter->range.end, 1.0f);
        EXPECT_EQ(parameter->range.interval, 0.001f);
        EXPECT_EQ(parameter->range.skew, 1.0f);
    }
}

} // namespace quillwave
