// The CLAP plug-in's panel as a Windows host shows it: embedded in a plain Win32 window, at its
// fixed size, twice that at a scale of two, and gone again when the host closes it.
#include "ClapHost.h"
#include "Win32HostWindow.h"

#include <gtest/gtest.h>

#include <string>

using namespace win32host;

namespace
{
constexpr std::uint32_t panelWidth = 876, panelHeight = 310;
constexpr std::uint32_t background = 0x213d32u, lightPanel = 0xf2ead4u;

struct ClapWin32EditorTest : ::testing::Test
{
    // Members initialise in declaration order, and each one below is built from one above: the
    // instance from the module, then the plugin reference and its GUI extension from the instance.
    // Destruction runs in reverse, so the instance goes before its module.
    claphost::Module module { QUILLWAVE_CLAP_MODULE };
    claphost::Instance instance { module, "com.kestrune.quillwave" };
    const clap_plugin_t& plugin = instance.plugin();
    const clap_plugin_gui_t& gui = *instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);

    std::pair<std::uint32_t, std::uint32_t> size() const
    {
        std::uint32_t width = 0, height = 0;
        EXPECT_TRUE(gui.get_size(&plugin, &width, &height));
        return { width, height };
    }
};
} // namespace

TEST_F(ClapWin32EditorTest, EmbedsItsPanelInAPlainWin32WindowAndClosesCleanly)
{
    EXPECT_TRUE(gui.is_api_supported(&plugin, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui.is_api_supported(&plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui.create(&plugin, CLAP_WINDOW_API_WIN32, false));
    EXPECT_EQ(size(), std::make_pair(panelWidth, panelHeight));

    const HWND window = createHostWindow(int(panelWidth), int(panelHeight));
    ASSERT_NE(window, nullptr);
    clap_window_t parent {};
    parent.api = CLAP_WINDOW_API_WIN32;
    parent.win32 = window;
    ASSERT_TRUE(gui.set_parent(&plugin, &parent));
    ASSERT_TRUE(gui.show(&plugin));

    // Every call captures the whole window afresh, so polling sees new paint. Pixels lie row by
    // row: (5, 5) is index 5 * 876 + 5 = 4385.
    const auto pixelAt = [window](int x, int y)
    { return capture(window, int(panelWidth), int(panelHeight))[std::size_t(y) * panelWidth + std::size_t(x)]; };
    EXPECT_TRUE(serveUntil([&] { return pixelAt(5, 5) == background; })) << "the panel never painted";
    const auto pixels = capture(window, int(panelWidth), int(panelHeight));
    writePng(std::string(QUILLWAVE_SCREENSHOT_DIR) + "/windows-clap-editor.png", int(panelWidth), int(panelHeight), pixels);
    // Column 20 of row 150, index 131420, taken from the same capture that was written to the PNG.
    EXPECT_EQ(pixels[150 * panelWidth + 20], lightPanel);

    EXPECT_TRUE(gui.hide(&plugin));
    gui.destroy(&plugin);
    pumpMessages(100);
    EXPECT_FALSE(gui.show(&plugin)) << "nothing to show once destroyed";
    // The host window must still exist here, since its child list shows whether the panel's window
    // went; hence DestroyWindow comes last.
    EXPECT_EQ(GetWindow(window, GW_CHILD), nullptr) << "the panel left its window behind";
    DestroyWindow(window);
}

TEST_F(ClapWin32EditorTest, AtAScaleOfTwoItIsTwiceAsLarge)
{
    ASSERT_TRUE(gui.create(&plugin, CLAP_WINDOW_API_WIN32, false));
    ASSERT_TRUE(gui.set_scale(&plugin, 2.0));
    // No parent window is needed for this: the size is asked for straight after the scale is set,
    // and must be 1752 by 620.
    EXPECT_EQ(size(), std::make_pair(2 * panelWidth, 2 * panelHeight));
    gui.destroy(&plugin);
}
