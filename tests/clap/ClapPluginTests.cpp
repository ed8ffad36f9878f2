// Quillwave.clap from the outside, through the project's CLAP host: what a CLAP host sees of it, and
// that it sounds and saves as the VST3 does, bit for bit, with the VST3 loaded beside it.
#include "ClapHost.h"
#include "ModuleUnderTest.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{
using namespace Steinberg;

constexpr const char* clapId = "com.kestrune.quillwave";
constexpr double sampleRate = 48000.0;
constexpr std::uint32_t blockSize = 512;

// The parameters as the VST3 names them: the CLAP IDs are the same.
struct ParameterRow
{
    clap_id id;
    const char* name;
    double defaultValue;
    const char* defaultText;
};
// The order is part of the tests: script steps and the lists of values refer to parameters by
// index, and the plug-in must report them in this order too.
constexpr ParameterRow parameterRows[] = {
    { 3520, "Tone", 0.5, "50%" },  { 3521, "Detune", 0.5, "50%" },        { 3522, "Release", 0.5, "50%" },
    { 3523, "Level", 0.7, "70%" }, { 3524, "Chorus Depth", 0.48, "48%" }, { 3525, "Attack", 0.25, "25%" },
};

const claphost::Module& clapModule()
{
    // One loaded module serves the tests here; it is loaded at the first call.
    static const claphost::Module module(QUILLWAVE_CLAP_MODULE);
    return module;
}

// ---- What is played ---------------------------------------------------------------------------

struct Step
{
    enum Kind
    {
        noteOn,
        noteOff,
        parameter
    } kind;
    int block;
    std::uint32_t frame;
    int keyOrParameter; // a key, or an index into parameterRows
    double value;       // a velocity or a parameter value
};

struct Script
{
    const char* name;
    int blocks;
    std::vector<Step> steps;
};

// Each block has 512 frames, so frames run from 0 to 511, and the scripts use both ends. The steps
// of a block are listed in order of time, because they are handed on in list order. Two parameter
// steps must not share a block and frame: the VST3 side carries one change per piece and would
// keep the later one.
const Script scripts[] = {
    { "a chord, a melody and their releases",
      60,
      {
          { Step::noteOn, 0, 17, 48, 0.8 },
          { Step::noteOn, 0, 17, 55, 0.6 },
          { Step::noteOn, 0, 300, 64, 1.0 },
          { Step::noteOn, 4, 511, 67, 0.3 },
          { Step::noteOff, 8, 0, 64, 0.0 },
          { Step::noteOn, 9, 100, 71, 0.9 },
          { Step::noteOff, 12, 250, 48, 0.0 },
          { Step::noteOff, 12, 251, 55, 0.0 },
          { Step::noteOff, 20, 3, 67, 0.0 },
          { Step::noteOff, 22, 480, 71, 0.0 },
      } },
    { "knobs moved inside blocks while notes sound",
      50,
      {
          { Step::noteOn, 0, 0, 60, 0.7 },
          { Step::noteOn, 1, 64, 63, 0.7 },
          { Step::parameter, 2, 100, 0, 0.1 },
          { Step::parameter, 2, 400, 4, 0.9 },
          { Step::parameter, 5, 1, 1, 0.85 },
          { Step::parameter, 9, 511, 3, 0.4 },
          { Step::noteOff, 10, 200, 60, 0.0 },
          { Step::parameter, 12, 256, 2, 0.05 },
          { Step::noteOff, 14, 10, 63, 0.0 },
          { Step::noteOn, 20, 333, 72, 0.5 },
          { Step::parameter, 21, 0, 5, 0.0 },
          { Step::noteOff, 30, 100, 72, 0.0 },
      } },
};

using Stereo = std::pair<std::vector<float>, std::vector<float>>;

// Plays the script in whole blocks with each event at its own frame, parameter changes included.
// The VST3 renderer has to cut its blocks to reach the same timing.
Stereo renderThroughClap(const Script& script)
{
    claphost::Instance instance(clapModule(), clapId);
    EXPECT_TRUE(instance.activate(sampleRate, blockSize));

    Stereo out;
    claphost::InputEvents events;
    std::vector<float> left, right;
    for (int block = 0; block < script.blocks; ++block)
    {
        // The list is reused, so last block's events have to go or they would play again.
        events.clear();
        for (const auto& step : script.steps)
            if (step.block == block)
            {
                if (step.kind == Step::parameter)
                    events.addParameter(step.frame, parameterRows[step.keyOrParameter].id, step.value);
                else
                    events.addNote(step.kind == Step::noteOn ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, step.frame,
                                   std::int16_t(step.keyOrParameter), step.value);
            }
        EXPECT_EQ(instance.process(blockSize, events, left, right), CLAP_PROCESS_CONTINUE);
        out.first.insert(out.first.end(), left.begin(), left.end());
        out.second.insert(out.second.end(), right.begin(), right.end());
    }
    return out;
}

// One value for one parameter at the start of a block, as a VST3 host hands it over.
class ParameterChange final : public Vst::IParamValueQueue, public Vst::IParameterChanges
{
public:
    // Holds a single change, so a second call before `clear` replaces the first.
    void set(Vst::ParamID parameterId, double normalised)
    {
        id = parameterId;
        value = normalised;
        present = true;
    }
    void clear() { present = false; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& point) override
    {
        if (index != 0)
            return kResultFalse;
        // The change applies from the first sample of the piece it is sent with; the renderer cuts
        // the block so that this is the right moment.
        sampleOffset = 0;
        point = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    int32 PLUGIN_API getParameterCount() override { return present ? 1 : 0; }
    // The object is both the list of changes and the one queue in it, so it hands out itself.
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override { return present && index == 0 ? this : nullptr; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override { return nullptr; }

    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    // The counts are constant because the object lives on the renderer's stack, and releasing it
    // must not delete it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Vst::ParamID id = 0;
    double value = 0.0;
    bool present = false;
};

// The VST3 takes a knob's new value at a block's start: a block is split where one moves.
Stereo renderThroughVst3(const Script& script)
{
    vst3host::HostApplication host;
    vst3host::Instance instance(moduleUnderTest(), host);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    EXPECT_EQ(instance.processor->setupProcessing(setup), kResultOk);
    // VST3 expects this order: set up the processing, activate the buses, make the component
    // active, then start processing. The end of the function undoes the last two in reverse.
    instance.component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    instance.component->activateBus(Vst::kEvent, Vst::kInput, 0, true);
    instance.component->setActive(true);
    instance.processor->setProcessing(true);

    Stereo out;
    ParameterChange change;
    for (int block = 0; block < script.blocks; ++block)
    {
        // Cuts the block at each knob move. In the second script, block 2 has moves at 100 and
        // 400, giving the cuts 0, 100, 400 and 512 and so pieces of 100, 300 and 112 frames. A
        // move at frame 0 needs no cut, as in block 21.
        std::vector<std::uint32_t> cuts { 0, blockSize };
        for (const auto& step : script.steps)
            if (step.block == block && step.kind == Step::parameter && step.frame > 0)
                cuts.push_back(step.frame);
        std::sort(cuts.begin(), cuts.end());
        // Two equal cuts would make a piece of no frames.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

        for (std::size_t c = 0; c + 1 < cuts.size(); ++c)
        {
            const auto from = cuts[c], to = cuts[c + 1];
            vst3host::StereoBlock part(int32(to - from));
            // One change object serves every piece, so the last piece's value is cleared before
            // this one's is looked for.
            change.clear();
            for (const auto& step : script.steps)
            {
                // The end is left out: a step exactly on a cut belongs to the piece that starts
                // there, and so is played once.
                if (step.block != block || step.frame < from || step.frame >= to)
                    continue;
                // Counted from the start of the piece. A knob move comes out at 0, having a cut of
                // its own, while a note in an uncut block keeps its frame.
                const auto offset = int32(step.frame - from);
                if (step.kind == Step::parameter)
                    change.set(parameterRows[step.keyOrParameter].id, step.value);
                else if (step.kind == Step::noteOn)
                    part.events.addNoteOn(offset, int16(step.keyOrParameter), float(step.value));
                else
                    part.events.addNoteOff(offset, int16(step.keyOrParameter));
            }
            part.data.inputParameterChanges = &change;
            EXPECT_EQ(instance.processor->process(part.data), kResultOk);
            out.first.insert(out.first.end(), part.left.begin(), part.left.end());
            out.second.insert(out.second.end(), part.right.begin(), part.right.end());
        }
    }

    instance.processor->setProcessing(false);
    instance.component->setActive(false);
    return out;
}

// Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different, and two NaNs
// with the same bits count as equal.
std::uint32_t bitsOf(float sample)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &sample, sizeof(bits));
    return bits;
}

// The first sample whose bits differ, or -1.
std::int64_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // Lengths that differ are reported as a difference at 0, so the loop below can index both
    // lists by the size of one.
    if (a.size() != b.size())
        return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (bitsOf(a[i]) != bitsOf(b[i]))
            return std::int64_t(i);
    return -1;
}

// GoogleTest builds the fixture anew for each test, so every test starts with an instance in its
// initial state and leaves nothing for the next.
struct ClapInstanceTest : ::testing::Test
{
    claphost::Instance instance { clapModule(), clapId };

    const clap_plugin_params_t& params() const { return *instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS); }
};
} // namespace

TEST(ClapModule, OffersOneInstrumentWithItsIdentity)
{
    const auto descriptors = clapModule().descriptors();
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(descriptors.size(), 1u);
    const auto& descriptor = *descriptors[0];
    EXPECT_STREQ(descriptor.id, clapId);
    EXPECT_STREQ(descriptor.name, "Quillwave");
    EXPECT_STREQ(descriptor.vendor, "Kestrune");
    EXPECT_STREQ(descriptor.version, QUILLWAVE_VERSION);
    EXPECT_TRUE(clap_version_is_compatible(descriptor.clap_version));

    std::vector<std::string> features;
    // The feature list has no count; it ends at a null pointer.
    for (auto** feature = descriptor.features; feature != nullptr && *feature != nullptr; ++feature)
        features.emplace_back(*feature);
    EXPECT_EQ(features, (std::vector<std::string> { "instrument", "synthesizer", "stereo" }));

    const auto& factory = clapModule().factory();
    // Index 1 is one past the single plug-in, so it must give null.
    EXPECT_EQ(factory.get_plugin_descriptor(&factory, 1), nullptr);
    claphost::Instance probe(clapModule(), clapId); // a host to hand the factory
    EXPECT_EQ(factory.create_plugin(&factory, nullptr, clapId), nullptr);
    EXPECT_EQ(clapModule().entry().get_factory("no.such.factory"), nullptr);
}

TEST_F(ClapInstanceTest, HasOneStereoOutputANoteInputAndNoLatency)
{
    const auto* audio = instance.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(audio, nullptr);
    // The flag asks for inputs when true and outputs when false: no audio comes in, and one port
    // goes out.
    EXPECT_EQ(audio->count(&instance.plugin(), true), 0u);
    ASSERT_EQ(audio->count(&instance.plugin(), false), 1u);
    clap_audio_port_info_t port {};
    ASSERT_TRUE(audio->get(&instance.plugin(), 0, false, &port));
    EXPECT_STREQ(port.name, "Output");
    EXPECT_EQ(port.channel_count, 2u);
    EXPECT_STREQ(port.port_type, CLAP_PORT_STEREO);
    EXPECT_NE(port.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    // There is no input port and no second output, so both requests must fail and not merely leave
    // `port` as it was.
    EXPECT_FALSE(audio->get(&instance.plugin(), 0, true, &port));
    EXPECT_FALSE(audio->get(&instance.plugin(), 1, false, &port));

    const auto* notes = instance.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->count(&instance.plugin(), true), 1u);
    EXPECT_EQ(notes->count(&instance.plugin(), false), 0u);
    clap_note_port_info_t notePort {};
    ASSERT_TRUE(notes->get(&instance.plugin(), 0, true, &notePort));
    EXPECT_EQ(notePort.supported_dialects, CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI);

    const auto* latency = instance.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->get(&instance.plugin()), 0u);
    EXPECT_EQ(instance.extension<void>("no.such.extension"), nullptr);
}

TEST_F(ClapInstanceTest, NamesTheSixParametersAsTheVst3DoesWithItsTextsBothWays)
{
    ASSERT_EQ(params().count(&instance.plugin()), std::size(parameterRows));
    for (std::uint32_t i = 0; i < std::size(parameterRows); ++i)
    {
        const auto& row = parameterRows[i];
        SCOPED_TRACE(row.name);
        clap_param_info_t info {};
        ASSERT_TRUE(params().get_info(&instance.plugin(), i, &info));
        EXPECT_EQ(info.id, row.id);
        EXPECT_STREQ(info.name, row.name);
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 1.0);
        // The tolerance leaves room for single precision: 0.7 held as a float is about 1.2e-8 away
        // from the double.
        EXPECT_NEAR(info.default_value, row.defaultValue, 1e-6);
        EXPECT_NE(info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_NEAR(instance.parameterValue(row.id), row.defaultValue, 1e-6);

        char text[64] {};
        ASSERT_TRUE(params().value_to_text(&instance.plugin(), row.id, info.default_value, text, sizeof(text)));
        EXPECT_STREQ(text, row.defaultText);

        // Starts outside the range, so a call that succeeds without writing a value is caught.
        double parsed = -1.0;
        ASSERT_TRUE(params().text_to_value(&instance.plugin(), row.id, "37%", &parsed));
        EXPECT_NEAR(parsed, 0.37, 1e-6);
    }

    clap_param_info_t info {};
    // The index equals the number of parameters, one past the last. The ID 1234 below is not in
    // the table either, and each of the four calls must report failure.
    EXPECT_FALSE(params().get_info(&instance.plugin(), std::uint32_t(std::size(parameterRows)), &info));
    double value = 0.0;
    EXPECT_FALSE(params().get_value(&instance.plugin(), 1234, &value));
    char text[8] {};
    EXPECT_FALSE(params().value_to_text(&instance.plugin(), 1234, 0.5, text, sizeof(text)));
    EXPECT_FALSE(params().text_to_value(&instance.plugin(), 1234, "50%", &value));
}

TEST_F(ClapInstanceTest, FlushSetsParametersWhileNotProcessingAndIgnoresUnknownIds)
{
    // The known and unknown IDs and the NaN go in one flush, so the test also shows that the odd
    // events do not keep the good one from being applied.
    claphost::InputEvents events;
    events.addParameter(0, 3521, 0.125);
    events.addParameter(0, 999, 0.9);
    events.addParameter(0, 3523, std::nan(""));
    // The output list accepts each event and drops it, as this test looks at the parameter values
    // alone.
    clap_output_events_t out { nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; } };
    params().flush(&instance.plugin(), events.list(), &out);

    // Compared exactly, since 0.125 is a power of two and survives a trip through a float
    // unchanged.
    EXPECT_EQ(instance.parameterValue(3521), 0.125);
    EXPECT_NEAR(instance.parameterValue(3523), 0.7, 1e-6) << "not a number changes nothing";
}

TEST(ClapAgainstVst3, SoundsBitForBitAsTheVst3)
{
    for (const auto& script : scripts)
    {
        SCOPED_TRACE(script.name);
        const auto clap = renderThroughClap(script);
        const auto vst3 = renderThroughVst3(script);
        // Guards against two renders that agree because both are short: the first script must give
        // 60 x 512 = 30,720 samples a channel.
        ASSERT_EQ(clap.first.size(), std::size_t(script.blocks) * blockSize);
        EXPECT_EQ(firstDifference(clap.first, vst3.first), -1);
        EXPECT_EQ(firstDifference(clap.second, vst3.second), -1);
        // Two silent renders would match as well, so the left channel has to rise above a small
        // level.
        EXPECT_GT(*std::max_element(clap.first.begin(), clap.first.end()), 0.01f) << "it sounds";
    }
}

TEST(ClapAgainstVst3, StatesMoveBetweenTheFormats)
{
    // A VST3 state with knobs moved, loaded into the CLAP, saved again: the VST3's block without
    // JUCE's trailer; and that block loads back into the VST3.
    vst3host::HostApplication host;
    vst3host::Instance vst3(moduleUnderTest(), host);
    // Each value differs from the others and from its parameter's default, so a swapped or skipped
    // parameter shows.
    const double values[] = { 0.1, 0.2, 0.3, 0.4, 0.6, 0.9 };
    for (std::size_t i = 0; i < std::size(values); ++i)
        vst3.controller->setParamNormalized(Vst::ParamID(parameterRows[i].id), values[i]);
    const auto vst3State = vst3.saveComponentState();

    claphost::Instance clap(clapModule(), clapId);
    ASSERT_TRUE(clap.loadState(vst3State));
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_NEAR(clap.parameterValue(parameterRows[i].id), values[i], 1e-6) << parameterRows[i].name;

    const auto clapState = clap.saveState();
    ASSERT_TRUE(clapState.has_value());
    // The CLAP state must be strictly shorter. The ASSERT also keeps the comparison below from
    // reading past the end of the VST3 state.
    ASSERT_LT(clapState->size(), vst3State.size());
    EXPECT_TRUE(std::equal(clapState->begin(), clapState->end(), vst3State.begin())) << "the VST3 state's first bytes";

    vst3host::Instance again(moduleUnderTest(), host);
    // Restored into a new instance, which still has its defaults, so the values checked below can
    // come from the CLAP's state alone.
    again.restoreState(*clapState);
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_NEAR(again.controller->getParamNormalized(Vst::ParamID(parameterRows[i].id)), values[i], 1e-6);

    // At the defaults the CLAP state is the processor's 282-byte block.
    claphost::Instance fresh(clapModule(), clapId);
    EXPECT_EQ(fresh.saveState()->size(), 282u);
}

// The listeners of a knob the host moved on the audio thread hear of it on the main thread; a
// state saved before they did holds the new value all the same.
TEST_F(ClapInstanceTest, AutomationReachesTheMainThreadAndTheSavedState)
{
    ASSERT_TRUE(instance.activate(sampleRate, blockSize));
    claphost::InputEvents events;
    events.addParameter(100, 3522, 0.2);
    std::vector<float> left, right;
    instance.process(blockSize, events, left, right);
    // Exact against the float 0.2f: the audio thread's value is visible as soon as the block is
    // done, before any callback has run.
    EXPECT_EQ(instance.parameterValue(3522), 0.2f);

    // Saved before `runRequestedCallback`, so the state cannot depend on the main thread having
    // caught up.
    const auto saved = instance.saveState();
    claphost::Instance other(clapModule(), clapId);
    ASSERT_TRUE(other.loadState(*saved));
    EXPECT_NEAR(other.parameterValue(3522), 0.2, 1e-6);

    events.clear();
    events.addParameter(0, 3523, 0.9);
    instance.process(blockSize, events, left, right);
    // The first call finds the plug-in's request and serves it; the second must find none, or the
    // plug-in would keep the host's main thread busy without need.
    EXPECT_TRUE(instance.runRequestedCallback()) << "the plug-in asks for the main thread";
    EXPECT_FALSE(instance.runRequestedCallback());
    EXPECT_NEAR(instance.parameterValue(3523), 0.9, 1e-6);
}

TEST_F(ClapInstanceTest, ADamagedOrShortStateChangesNothing)
{
    claphost::InputEvents events;
    // Moves a knob off its default before the good state is taken; otherwise a bad state that
    // reset the plug-in would go unnoticed.
    events.addParameter(0, 3520, 0.3);
    clap_output_events_t out { nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; } };
    params().flush(&instance.plugin(), events.list(), &out);
    const auto good = *instance.saveState();

    auto damaged = good; // its magic word
    // An XOR with a value other than zero is bound to change the byte, whatever it was.
    damaged[0] ^= 0x5a;
    auto cut = good; // the XML cut short, its length left as it was
    // Cuts from the end, so the start of the state is intact and the loss has to be noticed by its
    // length or its content.
    cut.resize(good.size() - 30);
    auto trailerOnly = std::vector<std::uint8_t>(good.end() - 20, good.end());
    // The explicit lengths matter: a string built from a plain literal would stop at the first
    // zero byte.
    const std::string hugeTrailer = std::string(8, '\0') + std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8) + "JUCEPrivateData";
    const std::vector<std::vector<std::uint8_t>> bad {
        {},          std::vector<std::uint8_t>(good.begin(), good.begin() + 10),        damaged, cut,
        trailerOnly, std::vector<std::uint8_t>(hugeTrailer.begin(), hugeTrailer.end()),
    };
    // The instance is not reset between the inputs, so a change made by one of them would fail its
    // own comparison. What `loadState` returns is not looked at here; the state saved afterwards
    // decides.
    for (const auto& bytes : bad)
    {
        instance.loadState(bytes);
        EXPECT_EQ(*instance.saveState(), good);
    }

    // A stream that fails.
    const auto* state = instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    // In CLAP a stream reports an error by returning -1. Both directions must pass that on as
    // failure, and the state is compared once more at the end.
    clap_istream_t failing { nullptr, [](const clap_istream_t*, void*, std::uint64_t) -> std::int64_t { return -1; } };
    EXPECT_FALSE(state->load(&instance.plugin(), &failing));
    clap_ostream_t full { nullptr, [](const clap_ostream_t*, const void*, std::uint64_t) -> std::int64_t { return -1; } };
    EXPECT_FALSE(state->save(&instance.plugin(), &full));
    EXPECT_FALSE(state->load(&instance.plugin(), nullptr));
    EXPECT_EQ(*instance.saveState(), good);
}

namespace
{
// A thread that runs the calls given to it, one at a time, each to its end: the host's audio
// thread in the thread-check test.
class CallThread
{
public:
    // The thread starts running at once and uses the mutex, the condition variable and the flag,
    // so `thread` is declared after them and is initialised last.
    CallThread() : thread([this] { run(); }) {}
    ~CallThread()
    {
        // An empty job ends the loop in `run`. Without it the join would wait for ever.
        call({});
        thread.join();
    }

    std::thread::id id() const { return thread.get_id(); }

    // Runs `job` there (an empty one ends the thread) and waits for it.
    void call(std::function<void()> job)
    {
        // Hands over the job and sleeps until `run` has cleared `pending`, so a job may capture
        // the caller's locals by reference. It is meant for one caller at a time, as there is a
        // single slot for the job.
        std::unique_lock lock(mutex);
        next = std::move(job);
        pending = true;
        // Caller and worker wait on the same condition variable, each with its own test of
        // `pending`.
        changed.notify_all();
        changed.wait(lock, [this] { return ! pending; });
    }

private:
    void run()
    {
        for (bool more = true; more;)
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return pending; });
            // An empty function converts to false. The loop still clears `pending` and notifies
            // before it ends, or the destructor's call would not return.
            more = static_cast<bool>(next);
            // The job runs with the mutex held, which the waiting caller has given up. A job must
            // therefore not use `call` on the same object: it would lock the mutex again on the
            // thread that holds it.
            if (more)
                next();
            pending = false;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> next;
    bool pending = false;
    std::thread thread;
};
} // namespace

TEST(ClapThreads, TakesCallsFromTheThreadsTheHostNamesAndRefusesThemFromOthers)
{
    // Declared before the instance, which needs its ID and is destroyed while the thread still
    // exists.
    CallThread audio;
    claphost::Instance instance(clapModule(), clapId, claphost::ThreadRoles { std::this_thread::get_id(), audio.id() });
    const auto& plugin = instance.plugin();
    ASSERT_TRUE(instance.activate(sampleRate, blockSize));

    std::vector<float> left, right;
    claphost::InputEvents chord;
    chord.addNote(CLAP_EVENT_NOTE_ON, 0, 60, 1.0);
    // The block refused here is sent again on the audio thread below, where the same events must
    // be accepted and heard.
    EXPECT_EQ(instance.process(blockSize, chord, left, right), CLAP_PROCESS_ERROR) << "process on the main thread";
    audio.call([&] { EXPECT_EQ(instance.process(blockSize, chord, left, right), CLAP_PROCESS_CONTINUE); });
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](float s) { return s != 0.0f; })) << "the audio thread's block played";

    // On the audio thread, the main thread's calls are refused and change nothing.
    const auto good = instance.saveState();
    ASSERT_TRUE(good.has_value());
    auto other = *good;
    // One bit is flipped, so the bytes offered from the audio thread differ from the state the
    // plug-in has.
    other[other.size() / 2] ^= 1;
    audio.call(
        [&]
        {
            EXPECT_FALSE(instance.saveState().has_value());
            EXPECT_FALSE(instance.loadState(other));
            // `deactivate` returns nothing, so its refusal shows indirectly: back on the main
            // thread, a new activation still fails because the plug-in is active.
            plugin.deactivate(&plugin);
            EXPECT_FALSE(plugin.activate(&plugin, sampleRate, 1, blockSize));
        });
    EXPECT_EQ(instance.saveState(), good);
    EXPECT_FALSE(plugin.activate(&plugin, sampleRate, 1, blockSize)) << "still active: the deactivation was refused";
}

TEST_F(ClapInstanceTest, WithstandsAHostThatBreaksTheRules)
{
    std::vector<float> left, right;
    claphost::InputEvents none;
    EXPECT_EQ(instance.process(blockSize, none, left, right), CLAP_PROCESS_ERROR) << "process before activate";

    // A rate of zero, a rate that is not a number and a largest block of zero frames must each be
    // refused, and must leave the plug-in able to take the proper activation that follows.
    EXPECT_FALSE(instance.plugin().activate(&instance.plugin(), 0.0, 1, blockSize));
    EXPECT_FALSE(instance.plugin().activate(&instance.plugin(), std::nan(""), 1, blockSize));
    EXPECT_FALSE(instance.plugin().activate(&instance.plugin(), sampleRate, 1, 0));
    ASSERT_TRUE(instance.activate(sampleRate, blockSize));
    EXPECT_FALSE(instance.plugin().activate(&instance.plugin(), sampleRate, 1, blockSize)) << "activate twice";

    // Zero frames; events out of order, beyond the block or for no parameter; a null event list.
    EXPECT_EQ(instance.process(0, none, left, right), CLAP_PROCESS_CONTINUE);
    // The block has 512 frames. The note at 400 comes before the one at 10, 9000 lies far beyond
    // the end, -1 is no single key, 777 is no parameter, 42 is above the range of 0 to 1, and 200
    // is more than the 127 a MIDI data byte can hold.
    claphost::InputEvents wild;
    wild.addNote(CLAP_EVENT_NOTE_ON, 400, 60, 1.0);
    wild.addNote(CLAP_EVENT_NOTE_ON, 10, 64, 1.0);
    wild.addNote(CLAP_EVENT_NOTE_ON, 9000, 67, 1.0);
    wild.addNote(CLAP_EVENT_NOTE_ON, 20, -1, 1.0);
    wild.addParameter(30, 777, 0.5);
    wild.addParameter(40, 3520, 42.0);
    wild.addMidi(50, 0x90, 200, 100);
    EXPECT_EQ(instance.process(blockSize, wild, left, right), CLAP_PROCESS_CONTINUE);
    // With such input the exact sound is not fixed; it has to stay finite and below a generous
    // bound.
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float s) { return std::isfinite(s) && std::abs(s) < 4.0f; }));
    EXPECT_EQ(instance.parameterValue(3520), 1.0) << "an out-of-range value is held to the range";

    const auto& plugin = instance.plugin();
    EXPECT_EQ(plugin.process(&plugin, nullptr), CLAP_PROCESS_ERROR);
    EXPECT_EQ(plugin.get_extension(&plugin, nullptr), nullptr);
    // Zeroed but for the frame count, so it has no output buffers and its event lists are null.
    // The plug-in has to return an error before writing any sound.
    clap_process_t noOutputs {};
    noOutputs.frames_count = blockSize;
    EXPECT_EQ(plugin.process(&plugin, &noOutputs), CLAP_PROCESS_ERROR);

    // Rates no audio interface runs at are refused, as CLAP lets a plug-in refuse; the rates at
    // the ends of what it takes play.
    instance.deactivate();
    // 7999 and 768,001 are one step outside the rates played below, so the pairs pin down both
    // limits; 1 and 10,000,000 lie far outside.
    for (const double rate : { 1.0, 7999.0, 768'001.0, 10'000'000.0 })
        EXPECT_FALSE(instance.plugin().activate(&instance.plugin(), rate, 1, blockSize)) << rate;
    for (const double rate : { 8000.0, 768'000.0 })
    {
        SCOPED_TRACE(rate);
        ASSERT_TRUE(instance.activate(rate, blockSize));
        claphost::InputEvents chord;
        chord.addNote(CLAP_EVENT_NOTE_ON, 0, 60, 1.0);
        EXPECT_EQ(instance.process(blockSize, chord, left, right), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float s) { return std::isfinite(s); }));
        // Needed in each round, since activating an active instance is refused.
        instance.deactivate();
    }
}
