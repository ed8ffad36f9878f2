// The built module seen from the outside, through the VST3 interfaces only, as a host sees it.
#include "ModuleUnderTest.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
using namespace Steinberg;
using vst3host::toUtf8;

// Differences that come from building with JUCE 7.0.5 and the VST3 SDK it bundles.
constexpr const char* bundledSdkVersion = "VST 3.7.2";
constexpr const char* juceStateTrailer = "JUCEPrivateData"; // JUCE 7.0.5 writes no zero byte after it

constexpr Vst::ParamID bypassParameterId = 0x62797073;
// The MIDI controller parameters have consecutive IDs from here: this value + channel * 130 +
// controller.
constexpr Vst::ParamID firstMidiCcParameterId = 0x6D636D00;
// For each of the 16 channels, VST3 counts 128 MIDI controllers plus aftertouch (128) and pitch
// bend (129), which makes 2080 parameters.
constexpr int numMidiCcParameters = 16 * 130;
constexpr Vst::ProgramListID programListId = 0x70727374;

const vst3host::Module& module() { return moduleUnderTest(); }

// One class as the factory should list it. The ID is kept both as four words and as text, so that
// the two ways of reading it are checked separately.
struct ExpectedClass
{
    std::array<std::uint32_t, 4> words;
    const char* idText;
    const char* category;
};

// The order is the factory's own: index 0 is the audio module and index 1 the controller. The
// tests use the same index for expectedIdBytes.
const ExpectedClass expectedClasses[] = {
    { { 0xABCDEF01, 0x9182FAEB, 0x4B657374, 0x33766D52 }, "ABCDEF019182FAEB4B65737433766D52", "Audio Module Class" },
    { { 0xABCDEF01, 0x1234ABCD, 0x4B657374, 0x33766D52 }, "ABCDEF011234ABCD4B65737433766D52", "Component Controller Class" },
};

// The class IDs' 16 bytes as this platform lays them out in memory.
#if COM_COMPATIBLE
const std::uint8_t expectedIdBytes[2][16] = {
    { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 0x4B, 0x65, 0x73, 0x74, 0x33, 0x76, 0x6D, 0x52 },
    { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 0x4B, 0x65, 0x73, 0x74, 0x33, 0x76, 0x6D, 0x52 },
};
#else
// Here the bytes follow the text of the ID: 0xABCDEF01 is AB CD EF 01. The COM layout above turns
// round the first word (01 EF CD AB) and each half of the second (0x9182FAEB becomes 82 91 EB FA),
// and leaves the last eight bytes alone.
const std::uint8_t expectedIdBytes[2][16] = {
    { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x4B, 0x65, 0x73, 0x74, 0x33, 0x76, 0x6D, 0x52 },
    { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0x4B, 0x65, 0x73, 0x74, 0x33, 0x76, 0x6D, 0x52 },
};
#endif

// GoogleTest builds a new fixture for each test, so parameter changes and processing setups do not
// carry over through the instance. The host is declared first because the instance is constructed
// with it, and so it is also destroyed last.
struct ModuleTest : ::testing::Test
{
    vst3host::HostApplication host;
    vst3host::Instance instance { module(), host };

    // A failed call is recorded but does not end the test; the caller then goes on with whatever
    // is in the info, which starts zeroed.
    Vst::ParameterInfo parameterInfo(int32 index)
    {
        Vst::ParameterInfo info {};
        EXPECT_EQ(instance.controller->getParameterInfo(index, info), kResultOk) << index;
        return info;
    }

    // Lets the controller itself turn a normalized value into its display text, for example 0.5
    // into a percentage.
    std::string parameterText(Vst::ParamID id, Vst::ParamValue value)
    {
        Vst::String128 text {};
        EXPECT_EQ(instance.controller->getParamStringByValue(id, value, text), kResultOk);
        return toUtf8(text);
    }

    Vst::BusInfo busInfo(Vst::MediaType type, Vst::BusDirection direction, int32 index)
    {
        Vst::BusInfo info {};
        EXPECT_EQ(instance.component->getBusInfo(type, direction, index, info), kResultOk);
        return info;
    }

    // Returns the result unchecked, because one test expects a refusal. Blocks may be up to 512
    // frames long, which is the size the audio test uses.
    tresult setup(double sampleRate, int32 sampleSize)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, sampleSize, 512, sampleRate };
        return instance.processor->setupProcessing(setup);
    }
};

TEST(Module, EntryAndExitFunctionsSucceed)
{
    // InitDll and ExitDll on Windows, ModuleEntry and ModuleExit on Linux.
    EXPECT_NO_THROW(module());

    // The exit is tried on a Module object of its own, because the one behind module() serves the
    // other tests too.
    vst3host::Module again { moduleUnderTestPath() };
    EXPECT_TRUE(again.exit());
}

TEST(Module, FactoryNamesTheVendorWithUnicodeFlagOnly)
{
    auto factory = module().createFactory();
    PFactoryInfo info {};

    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Kestrune");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
}

TEST(Module, EachGetPluginFactoryCallHandsTheCallerOneReference)
{
    auto first = module().createFactory();
    auto second = module().createFactory();

    // JUCE 7.0.5 shares one factory between calls where newer JUCE makes a new one each time;
    // either way each call's reference is the caller's to release.
    const Steinberg::uint32 expectedCount = first.get() == second.get() ? 2u : 1u;
    // COM-style reference counts can be read only from what addRef and release return, hence the
    // pair. With a shared factory the count goes from 2 to 3 and back to 2; with separate ones,
    // from 1 to 2 and back to 1.
    second->addRef();
    EXPECT_EQ(second->release(), expectedCount);
}

// Reads each class through the three generations of the factory interface and compares the
// answers, since a host may use any of them. The older two give names as 8-bit text, while the
// Unicode one needs toUtf8 with the length of the field.
TEST(Module, OffersExactlyTheAudioModuleAndControllerClasses)
{
    auto factory = module().createFactory();
    auto factory2 = factory.query<IPluginFactory2>();
    auto factory3 = factory.query<IPluginFactory3>();
    ASSERT_TRUE(factory2);
    ASSERT_TRUE(factory3);

    ASSERT_EQ(factory->countClasses(), 2);

    for (int32 i = 0; i < 2; ++i)
    {
        const auto& expected = expectedClasses[i];
        SCOPED_TRACE(expected.category);

        PClassInfo info {};
        ASSERT_EQ(factory->getClassInfo(i, &info), kResultOk);
        EXPECT_EQ(vst3host::idWords(info.cid), expected.words);
        EXPECT_EQ(vst3host::idText(info.cid), expected.idText);
        // The words and the text are read through helpers; this compares the raw bytes, whose
        // order depends on the platform.
        EXPECT_EQ(std::memcmp(info.cid, expectedIdBytes[i], 16), 0);
        EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ(info.category, expected.category);
        EXPECT_STREQ(info.name, "Quillwave");

        PClassInfo2 info2 {};
        ASSERT_EQ(factory2->getClassInfo2(i, &info2), kResultOk);
        EXPECT_EQ(std::memcmp(info2.cid, info.cid, 16), 0);
        EXPECT_EQ(info2.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ(info2.category, expected.category);
        EXPECT_STREQ(info2.name, "Quillwave");
        EXPECT_EQ(info2.classFlags, 2u); // kSimpleModeSupported
        EXPECT_STREQ(info2.subCategories, "Instrument|Synth");
        EXPECT_STREQ(info2.vendor, "Kestrune");
        EXPECT_STREQ(info2.version, "1.0.0");
        EXPECT_STREQ(info2.sdkVersion, bundledSdkVersion);

        PClassInfoW infoW {};
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &infoW), kResultOk);
        EXPECT_EQ(std::memcmp(infoW.cid, info.cid, 16), 0);
        EXPECT_EQ(infoW.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ(infoW.category, expected.category);
        EXPECT_EQ(toUtf8(infoW.name, PClassInfo::kNameSize), "Quillwave");
        EXPECT_EQ(infoW.classFlags, 2u);
        EXPECT_STREQ(infoW.subCategories, "Instrument|Synth");
        EXPECT_EQ(toUtf8(infoW.vendor, PClassInfoW::kVendorSize), "Kestrune");
        EXPECT_EQ(toUtf8(infoW.version, PClassInfoW::kVersionSize), "1.0.0");
        EXPECT_EQ(toUtf8(infoW.sdkVersion, PClassInfoW::kVersionSize), bundledSdkVersion);
    }
}

TEST_F(ModuleTest, AudioModuleNamesTheControllerClass)
{
    // A host creates the controller from the class ID that the component reports, so it must be
    // the second class in the factory's list.
    EXPECT_EQ(vst3host::idWords(instance.controllerClassId), expectedClasses[1].words);
}

TEST_F(ModuleTest, HasAStereoOutputAndA16ChannelMidiInput)
{
    auto& component = *instance.component.get();

    EXPECT_EQ(component.getBusCount(Vst::kAudio, Vst::kInput), 0);
    EXPECT_EQ(component.getBusCount(Vst::kEvent, Vst::kOutput), 0);
    // The counts are asserted, not just expected, because the checks below read bus 0 of each
    // kind.
    ASSERT_EQ(component.getBusCount(Vst::kAudio, Vst::kOutput), 1);
    ASSERT_EQ(component.getBusCount(Vst::kEvent, Vst::kInput), 1);

    const auto output = busInfo(Vst::kAudio, Vst::kOutput, 0);
    EXPECT_EQ(toUtf8(output.name), "Output");
    EXPECT_EQ(output.channelCount, 2);
    EXPECT_EQ(output.busType, Vst::kMain);
    EXPECT_EQ(output.flags, Vst::BusInfo::kDefaultActive);

    Vst::SpeakerArrangement arrangement = 0;
    ASSERT_EQ(instance.processor->getBusArrangement(Vst::kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, Vst::SpeakerArr::kStereo);

    const auto midi = busInfo(Vst::kEvent, Vst::kInput, 0);
    EXPECT_EQ(toUtf8(midi.name), "MIDI Input");
    EXPECT_EQ(midi.channelCount, 16);
    EXPECT_EQ(midi.busType, Vst::kMain);
    EXPECT_EQ(midi.flags, Vst::BusInfo::kDefaultActive);
}

// The order of the indices is part of what is checked: 0 to 5 are the synth's parameters, 6 is the
// bypass, and 7 to 2086 are the MIDI controllers.
TEST_F(ModuleTest, ReportsTheSixParametersThenBypassThenMidiControllers)
{
    const struct
    {
        Vst::ParamID id;
        const char* title;
        const char* defaultText;
    } expected[] = {
        { 3520, "Tone", "50%" },  { 3521, "Detune", "50%" },       { 3522, "Release", "50%" },
        { 3523, "Level", "70%" }, { 3524, "Chorus Depth", "48%" }, { 3525, "Attack", "25%" },
    };

    ASSERT_EQ(instance.controller->getParameterCount(), 7 + numMidiCcParameters);

    for (int32 i = 0; i < 6; ++i)
    {
        const auto info = parameterInfo(i);
        EXPECT_EQ(info.id, expected[i].id);
        EXPECT_EQ(toUtf8(info.title), expected[i].title);
        EXPECT_EQ(toUtf8(info.units), "");
        EXPECT_EQ(info.flags, Vst::ParameterInfo::kCanAutomate);
        EXPECT_EQ(info.unitId, Vst::kRootUnitId);
        EXPECT_EQ(info.stepCount, 0);
        // The default is checked as text and then against the current value, so a new instance
        // must start at its defaults.
        EXPECT_EQ(parameterText(info.id, info.defaultNormalizedValue), expected[i].defaultText);
        EXPECT_EQ(instance.controller->getParamNormalized(info.id), info.defaultNormalizedValue);
    }

    const auto bypass = parameterInfo(6);
    EXPECT_EQ(bypass.id, bypassParameterId);
    EXPECT_EQ(toUtf8(bypass.title), "Bypass");
    EXPECT_EQ(bypass.flags, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass);
    EXPECT_EQ(bypass.defaultNormalizedValue, 0.0);

    auto midiMapping = instance.controller.query<Vst::IMidiMapping>();
    ASSERT_TRUE(midiMapping);

    for (int32 i = 7; i < instance.controller->getParameterCount(); ++i)
    {
        const auto info = parameterInfo(i);
        // Index 7 is channel 0, controller 0; index 137 is channel 1, controller 0; the last
        // index, 2086, gives 2079, which is channel 15, controller 129.
        const int channel = (i - 7) / 130;
        const int controller = (i - 7) % 130;

        // The checks in this loop end the test at the first mismatch, since one shifted index
        // could otherwise report thousands of failures.
        ASSERT_EQ(info.id, firstMidiCcParameterId + Vst::ParamID(i - 7)) << i;
        ASSERT_EQ(toUtf8(info.title), "MIDI CC " + std::to_string(channel) + "|" + std::to_string(controller));
        ASSERT_EQ(info.flags, 0) << i;
        ASSERT_EQ(info.stepCount, 0) << i;
        ASSERT_EQ(info.defaultNormalizedValue, 0.0) << i;
        ASSERT_EQ(info.unitId, Vst::kRootUnitId) << i;

        Vst::ParamID mapped = 0;
        // VST3 hosts deliver MIDI controllers as parameter changes and ask this mapping which
        // parameter to use, so it has to agree with the ID found by index.
        ASSERT_EQ(midiMapping->getMidiControllerAssignment(0, int16(channel), Vst::CtrlNumber(controller), mapped), kResultOk);
        ASSERT_EQ(mapped, info.id);
    }

    const auto last = parameterInfo(instance.controller->getParameterCount() - 1);
    EXPECT_EQ(last.id, firstMidiCcParameterId + 2079);
    EXPECT_EQ(toUtf8(last.title), "MIDI CC 15|129");
}

// The unit has a program list, but no parameter may stand for it, neither by flag nor by ID. All
// the parameters are walked, including the MIDI controllers.
TEST_F(ModuleTest, OnlyTheBypassIsFlaggedAndNoProgramChangeParameterExists)
{
    int bypassCount = 0;

    for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
    {
        const auto info = parameterInfo(i);
        bypassCount += (info.flags & Vst::ParameterInfo::kIsBypass) != 0 ? 1 : 0;
        EXPECT_EQ(info.flags & Vst::ParameterInfo::kIsProgramChange, 0) << i;
        EXPECT_NE(info.id, programListId) << i;
    }

    EXPECT_EQ(bypassCount, 1);
}

TEST_F(ModuleTest, ProcessesIn32BitOnly)
{
    EXPECT_EQ(instance.processor->canProcessSampleSize(Vst::kSample64), kResultFalse);
    EXPECT_EQ(instance.processor->canProcessSampleSize(Vst::kSample32), kResultTrue);
    // Only the refusal matters here, not which error code comes back.
    EXPECT_NE(setup(48000.0, Vst::kSample64), kResultOk);
    EXPECT_EQ(setup(48000.0, Vst::kSample32), kResultOk);
}

// The tail has to follow the latest setup: 264600 samples at 44.1 kHz, 288000 at 48 kHz and 576000
// at 96 kHz.
TEST_F(ModuleTest, ReportsSixSecondsOfTailInSamples)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ASSERT_EQ(setup(rate, Vst::kSample32), kResultOk);
        EXPECT_EQ(instance.processor->getTailSamples(), uint32(rate * 6.0)) << rate;
    }
}

TEST_F(ModuleTest, AsksForTheWholeProcessContext)
{
    auto requirements = instance.component.query<Vst::IProcessContextRequirements>();
    ASSERT_TRUE(requirements);
    // Bits 0 to 10 are all set, one for each of the eleven requirement flags in the interface.
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0x7FFu);
}

TEST_F(ModuleTest, HasOneUnitWithOneProgramList)
{
    auto fromController = instance.controller.query<Vst::IUnitInfo>();
    auto fromComponent = instance.component.query<Vst::IUnitInfo>();
    ASSERT_TRUE(fromController);
    ASSERT_TRUE(fromComponent);

    // Component and controller both offer the unit interface, and a host may ask either, so both
    // have to give the same answers. The two references above keep the raw pointers valid during
    // the loop.
    for (auto* units : { fromController.get(), fromComponent.get() })
    {
        ASSERT_EQ(units->getUnitCount(), 1);

        Vst::UnitInfo unit {};
        ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
        EXPECT_EQ(unit.id, Vst::kRootUnitId);
        EXPECT_EQ(unit.parentUnitId, Vst::kNoParentUnitId);
        EXPECT_EQ(toUtf8(unit.name), "Root Unit");
        EXPECT_EQ(unit.programListId, programListId);

        ASSERT_EQ(units->getProgramListCount(), 1);
        Vst::ProgramListInfo list {};
        ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
        EXPECT_EQ(list.id, programListId);
        EXPECT_EQ(toUtf8(list.name), "Factory Presets");
        EXPECT_EQ(list.programCount, 1);

        Vst::String128 programName {};
        ASSERT_EQ(units->getProgramName(programListId, 0, programName), kResultOk);
        EXPECT_EQ(toUtf8(programName), "");
    }
}

TEST_F(ModuleTest, PlaysNotesFromTheirSampleIntoFiniteAudio)
{
    // The order is the one VST3 asks for: set up while inactive, switch on the buses, activate,
    // then start processing. The end of the test undoes the last two in reverse.
    ASSERT_EQ(setup(48000.0, Vst::kSample32), kResultOk);
    ASSERT_EQ(instance.component->activateBus(Vst::kAudio, Vst::kOutput, 0, true), kResultOk);
    ASSERT_EQ(instance.component->activateBus(Vst::kEvent, Vst::kInput, 0, true), kResultOk);
    ASSERT_EQ(instance.component->setActive(true), kResultOk);
    instance.processor->setProcessing(true);

    vst3host::StereoBlock buffers(512);
    auto& [left, right, channels, output, events, data] = buffers;

    float peak = 0.0f;

    // 40 blocks of 512 frames are 20480 frames, about 0.43 s at 48 kHz. Note 60 is released at the
    // start of block 20, frame 10240, while note 67 is held to the end, so both held and releasing
    // voices are rendered.
    for (int block = 0; block < 40; ++block)
    {
        // The same event list serves each block, so it is emptied to keep the note-ons of block 0
        // from being sent again.
        events.clear();
        if (block == 0)
        {
            events.addNoteOn(10, 60, 0.8f);
            events.addNoteOn(10, 67, 0.6f);
        }
        if (block == 20)
            events.addNoteOff(0, 60);

        ASSERT_EQ(instance.processor->process(data), kResultOk);

        for (int i = 0; i < 512; ++i)
        {
            ASSERT_TRUE(std::isfinite(left[std::size_t(i)]) && std::isfinite(right[std::size_t(i)])) << block << ":" << i;
            peak = std::max({ peak, std::abs(left[std::size_t(i)]), std::abs(right[std::size_t(i)]) });
        }

        // Both notes start at offset 10, so frames 0 to 9 must be exactly silent and frame 10 must
        // already sound. An event moved to the start of the block would fail the first check, a
        // late one the second.
        if (block == 0)
        {
            EXPECT_EQ(std::count(left.begin(), left.begin() + 10, 0.0f), 10);
            EXPECT_NE(left[10], 0.0f);
        }
    }

    // A wide range on purpose: it catches silence and runaway levels without fixing the exact
    // loudness.
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(peak, 2.0f);

    instance.processor->setProcessing(false);
    instance.component->setActive(false);
}

TEST_F(ModuleTest, ComponentStateRestoresTheValuesAndTheBypass)
{
    const Vst::ParamValue values[] = { 0.1, 0.2, 0.3, 0.4, 0.6, 0.9 };

    for (int i = 0; i < 6; ++i)
        instance.controller->setParamNormalized(Vst::ParamID(3520 + i), values[i]);
    // The values are set on the controller and saved from the component with no process call in
    // between, so the component has to know them already.
    instance.controller->setParamNormalized(bypassParameterId, 1.0);

    const auto saved = instance.saveComponentState();

    // The processor's block (its XML root), then JUCE's trailer with the bypass flag.
    const std::string text(saved.begin(), saved.end());
    EXPECT_NE(text.find("<ZuvavidizoState>"), std::string::npos);
    // Keeps the subtraction in the next line from wrapping round when the state is shorter than
    // the trailer.
    ASSERT_GE(saved.size(), std::strlen(juceStateTrailer));
    EXPECT_EQ(text.substr(text.size() - std::strlen(juceStateTrailer)), juceStateTrailer);

    vst3host::Instance other { module(), host };
    other.restoreState(saved);

    // The tolerance allows for rounding, as a value such as 0.1 has no exact binary form and may
    // lose digits when stored. The bypass is 1.0, which is exact, so it is compared directly.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(other.controller->getParamNormalized(Vst::ParamID(3520 + i)), values[i], 1e-6) << i;
    EXPECT_EQ(other.controller->getParamNormalized(bypassParameterId), 1.0);
    // Saving again must give the same bytes, which also covers parts of the state that the checks
    // above do not read.
    EXPECT_EQ(other.saveComponentState(), saved);

    EXPECT_EQ(other.controller->getState(nullptr), kNotImplemented);
}

} // namespace
