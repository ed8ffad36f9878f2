// Quillwave.clap's panel in a CLAP host's X11 window, on a private display: the golden picture
// at its size, twice the size at a scale of 2, a size the host cannot change, and a window that
// closes cleanly however the host ends it.
#include "ClapHost.h"
#include "HostWindow.h"
#include "PrivateDisplay.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
using namespace std::chrono_literals;

constexpr const char* clapId = "com.kestrune.quillwave";
constexpr std::uint32_t panelWidth = 876, panelHeight = 310;
constexpr std::uint32_t backgroundColour = 0x213d32, panelColour = 0xf2ead4;
constexpr auto hangGuard = 30s; // only a guard against a hang

// Registered while the program's statics are set up, before the tests run; GoogleTest takes
// ownership of the environment and deletes it.
const auto* const privateDisplay = ::testing::AddGlobalTestEnvironment(new quillwave::testing::PrivateDisplay);

const claphost::Module& clapModule()
{
    // Loaded at the first call and then shared by the tests, so the instances in this program come
    // from one loaded module.
    static const claphost::Module module(QUILLWAVE_CLAP_MODULE);
    return module;
}

// docs/panel.png as 0xRRGGBB, row by row.
std::vector<std::uint32_t> goldenPicture()
{
    const auto image = juce::ImageFileFormat::loadFrom(juce::File(QUILLWAVE_PANEL_PICTURE));
    // The mask drops the alpha byte, so the values compare directly with the window's pixels. A
    // picture that cannot be read has no rows and gives an empty list.
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels.push_back(image.getPixelAt(x, y).getARGB() & 0xffffffu);
    return pixels;
}

// Tries the condition about every 20 ms and returns as soon as it holds. The condition may do work
// of its own at each try, as the knob test's does.
bool waitFor(const std::function<bool()>& condition)
{
    for (const auto end = std::chrono::steady_clock::now() + hangGuard; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms))
        if (condition())
            return true;
    // One last look, for a condition that came true during the final sleep.
    return condition();
}

// `instance` is declared first because `gui` and `plugin` are taken from it, and members are
// initialised in order of declaration.
struct ClapEditorTest : ::testing::Test
{
    claphost::Instance instance { clapModule(), clapId };
    const clap_plugin_gui_t& gui = *instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    const clap_plugin_t& plugin = instance.plugin();

    // Call it after `create` on the plug-in's GUI. A failed ASSERT here leaves this helper but not
    // the test that called it.
    void attach(const wakeups::HostWindow& window)
    {
        clap_window_t parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window.id();
        ASSERT_TRUE(gui.set_parent(&plugin, &parent));
        ASSERT_TRUE(gui.show(&plugin));
    }

    // EXPECT and not ASSERT, since an ASSERT needs a function that returns nothing. After a
    // failure the size reads 0 by 0.
    std::pair<std::uint32_t, std::uint32_t> size() const
    {
        std::uint32_t width = 0, height = 0;
        EXPECT_TRUE(gui.get_size(&plugin, &width, &height));
        return { width, height };
    }
};
} // namespace

// Follows the life of a GUI in order: queries, no size yet, create, sizes, parent, show, hide,
// destroy. The steps depend on one another, so moving one changes what the later ones may expect.
TEST_F(ClapEditorTest, OffersAnEmbeddedX11WindowAtTheGoldenPicture)
{
    EXPECT_TRUE(gui.is_api_supported(&plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui.is_api_supported(&plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui.is_api_supported(&plugin, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui.is_api_supported(&plugin, nullptr, false));
    const char* api = nullptr;
    // Starts as true, the opposite of the expected answer, so a call that leaves it unwritten
    // fails the test.
    bool floating = true;
    ASSERT_TRUE(gui.get_preferred_api(&plugin, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);

    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(gui.get_size(&plugin, &width, &height)) << "no size before create";
    ASSERT_TRUE(gui.create(&plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui.create(&plugin, CLAP_WINDOW_API_X11, false)) << "one window at a time";
    EXPECT_EQ(size(), std::make_pair(panelWidth, panelHeight));

    // A fixed size, whatever the host asks.
    EXPECT_FALSE(gui.can_resize(&plugin));
    clap_gui_resize_hints_t hints {};
    EXPECT_FALSE(gui.get_resize_hints(&plugin, &hints));
    // Asks for 300 by 900 and must get 876 by 310 back: `adjust_size` succeeds by rewriting the
    // request, while `set_size` with the same numbers is refused.
    width = 300, height = 900;
    ASSERT_TRUE(gui.adjust_size(&plugin, &width, &height));
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(panelWidth, panelHeight));
    EXPECT_FALSE(gui.set_size(&plugin, 300, 900));
    EXPECT_TRUE(gui.set_size(&plugin, panelWidth, panelHeight));

    const wakeups::HostWindow window { int(panelWidth), int(panelHeight) };
    attach(window);
    const auto golden = goldenPicture();
    // Checked first, because a picture of the wrong size could not match the window and would cost
    // the full 30 seconds: 876 x 310 is 271,560 pixels.
    ASSERT_EQ(golden.size(), std::size_t(panelWidth) * panelHeight);
    EXPECT_TRUE(waitFor([&] { return window.pixels() == golden; })) << "the window never showed docs/panel.png";

    EXPECT_TRUE(gui.hide(&plugin));
    gui.destroy(&plugin);
    EXPECT_FALSE(gui.show(&plugin)) << "nothing to show once destroyed";
}

TEST_F(ClapEditorTest, AtAScaleOfTwoItIsTwiceAsLarge)
{
    ASSERT_TRUE(gui.create(&plugin, CLAP_WINDOW_API_X11, false));
    // The scale is set after `create` and before the window gets its parent. The doubled picture
    // awaited below also shows that the two refused scales left 2 in place.
    ASSERT_TRUE(gui.set_scale(&plugin, 2.0));
    EXPECT_EQ(size(), std::make_pair(2 * panelWidth, 2 * panelHeight));
    EXPECT_FALSE(gui.set_scale(&plugin, 0.0));
    EXPECT_FALSE(gui.set_scale(&plugin, std::nan("")));

    // The private display is 1280 pixels wide: the part of the window on it. Beyond the panel's
    // own width the host's black window shows through, unless the panel is doubled.
    const wakeups::HostWindow window { int(2 * panelWidth), int(2 * panelHeight) };
    attach(window);
    constexpr int seenWidth = 1280;
    const auto at = [](const std::vector<std::uint32_t>& pixels, int x, int y)
    { return pixels[std::size_t(y) * seenWidth + std::size_t(x)]; };
    const auto doubled = [&](const std::vector<std::uint32_t>& pixels)
    {
        // The size is compared first, which keeps the lookups in range: 1280 x 620 is 793,600
        // pixels, and the furthest one read is 600 x 1280 + 1200 = 769,200. Halved, the points are
        // (5, 5), (20, 150) and (600, 300) on the panel at its normal size; the last lies outside
        // an undoubled panel.
        return pixels.size() == std::size_t(seenWidth) * 2 * panelHeight && at(pixels, 10, 10) == backgroundColour
               && at(pixels, 40, 300) == panelColour && at(pixels, 1200, 600) != 0;
    };
    EXPECT_TRUE(waitFor([&] { return doubled(window.pixels(0, 0, seenWidth, int(2 * panelHeight))); }))
        << "the doubled panel never filled the doubled window";
    gui.destroy(&plugin);
}

TEST(ClapEditor, AHostThatDestroysThePluginWithItsWindowOpenLeavesNothingBehind)
{
    const wakeups::HostWindow window { int(panelWidth), int(panelHeight) };
    // The host's window outlives the rounds, so each new instance must be able to embed itself
    // where the one before was destroyed.
    for (int round = 0; round < 3; ++round)
    {
        claphost::Instance instance(clapModule(), clapId);
        ASSERT_TRUE(instance.activate());
        const auto& gui = *instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_TRUE(gui.create(&instance.plugin(), CLAP_WINDOW_API_X11, false));
        clap_window_t parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window.id();
        ASSERT_TRUE(gui.set_parent(&instance.plugin(), &parent));
        std::vector<float> left, right;
        claphost::InputEvents events;
        events.addNote(CLAP_EVENT_NOTE_ON, 0, 60, 0.8);
        EXPECT_EQ(instance.process(512, events, left, right), CLAP_PROCESS_CONTINUE);
        // Leaves the editor open for a moment, so that the instance is destroyed while active and
        // with its window up.
        std::this_thread::sleep_for(100ms);
        // The instance goes now, its window still open.
    }
}

// A knob dragged in the panel: the host hears of the gesture's start and end around the values,
// in a flush it was asked for while nothing plays, or in the next process call while it does.
TEST_F(ClapEditorTest, AKnobDraggedInThePanelReachesTheHostAsAGesture)
{
    constexpr clap_id releaseId = 3522;
    constexpr int releaseKnobX = 506, releaseKnobY = 173; // the middle of the fourth knob

    ASSERT_TRUE(gui.create(&plugin, CLAP_WINDOW_API_X11, false));
    const wakeups::HostWindow window { int(panelWidth), int(panelHeight) };
    attach(window);
    const auto golden = goldenPicture();
    ASSERT_TRUE(waitFor([&] { return window.pixels() == golden; }));

    // The order matters: activation in the second round is not undone, so the round without
    // processing has to come first.
    for (const bool processing : { false, true })
    {
        SCOPED_TRACE(processing ? "while processing" : "while nothing plays");
        if (processing)
        {
            ASSERT_TRUE(instance.activate());
        }
        const double before = instance.parameterValue(releaseId);
        // The second drag goes the other way from the first, so the knob is not pushed further
        // towards an end it may already have reached.
        window.drag(releaseKnobX, releaseKnobY, releaseKnobX, processing ? releaseKnobY + 40 : releaseKnobY - 40);

        std::vector<claphost::Instance::ParameterNews> news;
        // Each try also drives the plug-in, by a process call or a requested flush, and adds what
        // it reports to `news`. A gesture may be spread over several calls, so it counts as ended
        // when the newest event is the gesture's end.
        const auto gestureEnded = [&]
        {
            if (processing)
            {
                std::vector<float> left, right;
                instance.process(512, claphost::InputEvents {}, left, right);
                const auto more = instance.takeProcessNews();
                news.insert(news.end(), more.begin(), more.end());
            }
            else if (instance.flushWasRequested())
            {
                const auto more = instance.flush();
                news.insert(news.end(), more.begin(), more.end());
            }
            return ! news.empty() && news.back().type == CLAP_EVENT_PARAM_GESTURE_END;
        };
        ASSERT_TRUE(waitFor(gestureEnded)) << news.size() << " events";

        // The least a drag can report: a beginning, one value and an end.
        ASSERT_GE(news.size(), 3u);
        EXPECT_EQ(news.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        for (const auto& event : news)
            EXPECT_EQ(event.id, releaseId);
        // Searches from the back for the last value sent, which is the one the host is left with.
        const auto last = std::find_if(news.rbegin(), news.rend(), [](const auto& e) { return e.type == CLAP_EVENT_PARAM_VALUE; });
        ASSERT_NE(last, news.rend());
        EXPECT_NE(last->value, before);
        EXPECT_EQ(last->value, instance.parameterValue(releaseId)) << "the host hears the value the plug-in has";
    }
    gui.destroy(&plugin);
}
