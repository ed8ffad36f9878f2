// How often the plug-in's threads wake while it sits silent in a host, without its editor and
// with it open, and that posted messages and timers still reach it on time. This process is the
// host: its main thread is the host's UI thread and it starts an audio thread; every other
// thread of the process is the plug-in's.
#include "AudioThread.h"
#include "HostWindow.h"
#include "ModuleUnderTest.h"
#include "PrivateDisplay.h"
#include "ThreadWakeUps.h"
#include "Vst3RunLoop.h"

#ifdef QUILLWAVE_LV2_BUNDLE
    #include "Lv2Host.h"
#endif

#ifdef QUILLWAVE_CLAP_MODULE
    #include "ClapHost.h"
#endif

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace
{
using namespace std::chrono_literals;
using namespace Steinberg;
using wakeups::HostWindow;

// Wake-ups a second of all the plug-in's threads together while it is silent and unseen. A
// thread that polls every millisecond wakes about a thousand times.
constexpr double idleLimit = 30;

// With its window open and nothing changing, no more: JUCE 7.0.5 as shipped repaints on a
// timer at the display's refresh rate (100 Hz under Xvfb) for as long as a window exists, about
// 300 wake-ups a second of its timer thread and 100 of the thread that runs its messages (the
// host's, in a VST3 host with a run loop), which the build's patch stops while nothing is due.
constexpr double editorLimit = idleLimit;
constexpr double hostThreadLimit = idleLimit;

constexpr double sampleRate = 48000;
constexpr int blockSize = 512;
constexpr auto blockPeriod = std::chrono::microseconds(std::int64_t(blockSize * 1e6 / sampleRate));

// A wait's limit, only a guard against a hang: far above any normal wait on any machine. (A
// thread that waits for a lock its sleeping peer never grants waits for ever, not for seconds.)
constexpr auto hangGuard = 30s;

constexpr int editorWidth = 876, editorHeight = 310;
constexpr std::uint32_t backgroundColour = 0x213d32, panelColour = 0xf2ead4;

// The plug-in's windows need an X display: a private one for the whole run.
const auto* const privateDisplay = ::testing::AddGlobalTestEnvironment(new quillwave::testing::PrivateDisplay);

// One plug-in as a host holds it: blocks on the host's audio thread, everything else on the
// host's UI thread (the test's).
class HostedPlugin
{
public:
    virtual ~HostedPlugin() = default;

    virtual void processBlock() = 0;
    virtual void openEditor(HostWindow& window) = 0;
    virtual void closeEditor() = 0; // does nothing when it is closed

    // What the host's UI thread does while the editor is open; returns how many times the
    // plug-in woke that thread.
    virtual int serveEditor(std::chrono::milliseconds duration) = 0;

    // Turns the Tone knob from the host, as automation or a host's control does.
    virtual void setTone(float value) = 0;
};

class Vst3Plugin final : public HostedPlugin
{
public:
    Vst3Plugin()
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        instance.processor->setupProcessing(setup);
        instance.component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        instance.component->activateBus(Vst::kEvent, Vst::kInput, 0, true);
        instance.component->setActive(true);
        instance.processor->setProcessing(true);

        output.numChannels = 2;
        output.channelBuffers32 = channels;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numOutputs = 1;
        data.outputs = &output;
    }

    ~Vst3Plugin() override
    {
        closeEditor();
        instance.processor->setProcessing(false);
        instance.component->setActive(false);
    }

    void processBlock() override { instance.processor->process(data); }

    void openEditor(HostWindow& window) override
    {
        view = vst3host::Ref<IPlugView>(instance.controller->createView(Vst::ViewType::kEditor));
        ASSERT_TRUE(view);
        view->setFrame(&frame);
        // NOLINTNEXTLINE(performance-no-int-to-ptr): VST3 takes the parent X window as a pointer-sized handle.
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(window.id()), kPlatformTypeX11EmbedWindowID), kResultOk);
    }

    void closeEditor() override
    {
        if (! view)
            return;

        view->removed();
        view->setFrame(nullptr);
        view = {};
    }

    int serveEditor(std::chrono::milliseconds duration) override { return runLoop.runFor(duration); }

    void setTone(float value) override
    {
        for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            instance.controller->getParameterInfo(i, info);
            if (vst3host::toUtf8(info.title) == "Tone")
                instance.controller->setParamNormalized(info.id, value);
        }
    }

private:
    vst3host::HostApplication host;
    vst3host::Instance instance { moduleUnderTest(), host };
    wakeups::Vst3RunLoop runLoop;
    wakeups::Vst3PlugFrame frame { &runLoop };
    vst3host::Ref<IPlugView> view;

    float left[blockSize] {}, right[blockSize] {};
    float* channels[2] { left, right };
    Vst::AudioBusBuffers output {};
    Vst::ProcessData data {};
};

#ifdef QUILLWAVE_LV2_BUNDLE
class Lv2Plugin final : public HostedPlugin
{
public:
    void processBlock() override { plugin.run(); }
    void openEditor(HostWindow& window) override { ui = std::make_unique<lv2host::Ui>(bundle, plugin, urids, window.id()); }
    void closeEditor() override { ui = nullptr; }

    int serveEditor(std::chrono::milliseconds duration) override
    {
        // The host calls the UI's idle at a rate of its own; the plug-in cannot wake it.
        const auto end = std::chrono::steady_clock::now() + duration;
        for (auto next = std::chrono::steady_clock::now(); next < end; next += idlePeriod)
        {
            ui->idle();
            std::this_thread::sleep_until(std::min(next + idlePeriod, end));
        }
        return 0;
    }

    void setTone(float value) override { plugin.setParameter(bundle.parameters.at("Tone"), value); }

private:
    static constexpr auto idlePeriod = 33ms;

    lv2host::UridMap urids;
    lv2host::Bundle bundle { QUILLWAVE_LV2_BUNDLE };
    lv2host::Plugin plugin { bundle, urids, sampleRate, blockSize };
    std::unique_ptr<lv2host::Ui> ui;
};
#endif

#ifdef QUILLWAVE_CLAP_MODULE
class ClapPlugin final : public HostedPlugin
{
public:
    ClapPlugin()
    {
        instance.activate(sampleRate, blockSize);
        instance.process(blockSize, events, left, right); // the host's buffers, made before the audio thread runs
    }

    ~ClapPlugin() override { closeEditor(); }

    void processBlock() override
    {
        const auto tone = pendingTone.exchange(-1.0f);
        events.clear();
        if (tone >= 0.0f)
            events.addParameter(0, toneId, tone);
        instance.processPrepared(blockSize, events);
    }

    void openEditor(HostWindow& window) override
    {
        const auto* gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
        ASSERT_TRUE(gui->create(&instance.plugin(), CLAP_WINDOW_API_X11, false));
        clap_window_t parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window.id();
        ASSERT_TRUE(gui->set_parent(&instance.plugin(), &parent));
        ASSERT_TRUE(gui->show(&instance.plugin()));
        open = true;
    }

    void closeEditor() override
    {
        if (! std::exchange(open, false))
            return;
        const auto* gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        gui->hide(&instance.plugin());
        gui->destroy(&instance.plugin());
    }

    // A host without the timer or file-descriptor extensions runs only the callbacks the plug-in
    // asks for; the plug-in's own thread takes JUCE's messages.
    int serveEditor(std::chrono::milliseconds duration) override
    {
        int callbacks = 0;
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
        {
            callbacks += instance.runRequestedCallback() ? 1 : 0;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(10ms, end - std::chrono::steady_clock::now()));
        }
        return callbacks;
    }

    // The host's automation, handed over with the next block.
    void setTone(float value) override { pendingTone = value; }

private:
    static constexpr clap_id toneId = 3520;

    claphost::Module module { QUILLWAVE_CLAP_MODULE };
    claphost::Instance instance { module, "com.kestrune.quillwave" };
    claphost::InputEvents events;
    std::vector<float> left, right;
    std::atomic<float> pendingTone { -1.0f };
    bool open = false;
};
#endif

struct Host
{
    const char* name;
    std::function<std::unique_ptr<HostedPlugin>()> load;
};

std::string nameOf(const ::testing::TestParamInfo<Host>& info) { return info.param.name; }
void PrintTo(const Host& host, std::ostream* out) { *out << host.name; }

const Host vst3 { "Vst3", [] { return std::make_unique<Vst3Plugin>(); } };
#ifdef QUILLWAVE_LV2_BUNDLE
const Host lv2 { "Lv2", [] { return std::make_unique<Lv2Plugin>(); } };
#endif
#ifdef QUILLWAVE_CLAP_MODULE
const Host clap { "Clap", [] { return std::make_unique<ClapPlugin>(); } };
#endif
const std::vector<Host> formats {
    vst3,
#ifdef QUILLWAVE_LV2_BUNDLE
    lv2,
#endif
#ifdef QUILLWAVE_CLAP_MODULE
    clap,
#endif
};

struct SilentInAHost : ::testing::TestWithParam<Host>
{
    std::unique_ptr<HostedPlugin> plugin = GetParam().load();
    wakeups::AudioThread audio { [this] { plugin->processBlock(); }, blockPeriod };

    wakeups::ThreadWakeUps countPluginThreads() const { return wakeups::ThreadWakeUps({ wakeups::currentThread(), audio.id }); }
};

struct SilentInAHostWithTheEditor : SilentInAHost
{
    HostWindow window { editorWidth, editorHeight };

    ~SilentInAHostWithTheEditor() override { plugin->closeEditor(); } // before the window goes

    // Serves the editor until the window shows what `shows` looks for; false if it never does.
    bool serveUntil(const std::function<bool(const std::vector<std::uint32_t>&)>& shows)
    {
        for (auto end = std::chrono::steady_clock::now() + hangGuard; std::chrono::steady_clock::now() < end;)
        {
            plugin->serveEditor(20ms);
            if (shows(window.pixels()))
                return true;
        }
        return false;
    }

    bool serveUntilThePanelShows()
    {
        return serveUntil([](const auto& pixels)
                          { return pixels[5 * editorWidth + 5] == backgroundColour && pixels[150 * editorWidth + 20] == panelColour; });
    }
};

// JUCE 7.0.5's message thread, as shipped, polls every millisecond: a thousand wake-ups a second.
TEST_P(SilentInAHost, ThePluginsThreadsSleepWithoutTheEditor)
{
    std::this_thread::sleep_for(1s); // the plug-in's threads start

    const auto counter = countPluginThreads();
    std::this_thread::sleep_for(3s);
    const auto rates = counter.sinceStart();

    EXPECT_GE(rates.threads, 1) << "no thread of the plug-in's to count";
    EXPECT_LE(rates.total, idleLimit) << rates.byThread;
    std::cout << "the plug-in's threads woke " << rates.total << " times a second\n";
}

// An unchanged editor wakes the machine no more than a closed one; closed, the plug-in's own thread sleeps again.
TEST_P(SilentInAHostWithTheEditor, AnUnchangedEditorSleepsAsAClosedOneDoes)
{
    plugin->openEditor(window);
    ASSERT_TRUE(serveUntilThePanelShows());

    const auto counter = countPluginThreads();
    const auto hostWakeUps = plugin->serveEditor(3s) / 3.0;
    const auto open = counter.sinceStart();
    EXPECT_LE(open.total, editorLimit) << open.byThread;
    EXPECT_LE(hostWakeUps, hostThreadLimit);
    std::cout << "with the editor open, the plug-in's threads woke " << open.total << " times a second, the host's " << hostWakeUps << "\n";

    // A VST3 host's run loop hands JUCE's messages back to the plug-in's own thread.
    plugin->closeEditor();
    std::this_thread::sleep_for(1s);
    const auto closedCounter = countPluginThreads();
    std::this_thread::sleep_for(3s);
    const auto closed = closedCounter.sinceStart();
    EXPECT_LE(closed.total, idleLimit) << closed.byThread;
}

// A change from another thread (the VST3 host's edit, the LV2 host's block) still reaches the panel.
TEST_P(SilentInAHostWithTheEditor, AKnobTurnedByTheHostShowsInTheOpenEditor)
{
    plugin->openEditor(window);
    ASSERT_TRUE(serveUntilThePanelShows());

    const auto before = window.pixels();
    plugin->setTone(0.9f);
    EXPECT_TRUE(serveUntil([&before](const auto& pixels) { return pixels != before; }));
    plugin->closeEditor();
}

INSTANTIATE_TEST_SUITE_P(Formats, SilentInAHost, ::testing::ValuesIn(formats), nameOf);
INSTANTIATE_TEST_SUITE_P(Formats, SilentInAHostWithTheEditor, ::testing::ValuesIn(formats), nameOf);

// Releasing a VST3 instance takes JUCE's message-manager lock from the host's thread, which JUCE's
// message thread must grant: a sleeping thread still answers at once, also once a host's run
// loop has handed JUCE's messages back to it.
TEST(Vst3MessageThread, AnswersTheHostsThreadAtOnce)
{
    for (const bool editorWasOpen : { false, true })
    {
        SCOPED_TRACE(editorWasOpen ? "after the editor was open" : "the editor never open");
        auto plugin = std::make_unique<Vst3Plugin>();

        if (editorWasOpen)
        {
            HostWindow window { editorWidth, editorHeight };
            plugin->openEditor(window);
            plugin->serveEditor(500ms);
            plugin->closeEditor();
        }

        std::this_thread::sleep_for(500ms); // asleep by now
        const auto start = std::chrono::steady_clock::now();
        plugin = nullptr;
        EXPECT_LT(std::chrono::steady_clock::now() - start, hangGuard) << "hung: the plug-in's thread never granted the lock";
    }
}

} // namespace
