// The editor as a Windows host shows it: attached to a plain Win32 window.
#include "ModuleUnderTest.h"
#include "Win32HostWindow.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <string>

using namespace Steinberg;
using namespace win32host;

TEST(EditorView, AttachesToAPlainWin32WindowAt876By310)
{
    vst3host::HostApplication host;
    vst3host::Instance instance { moduleUnderTest(), host };

    vst3host::Ref<IPlugView> view { instance.controller->createView(Vst::ViewType::kEditor) };
    ASSERT_TRUE(view);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);

    const HWND window = createHostWindow(876, 310);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(view->attached(window, kPlatformTypeHWND), kResultOk);

    ViewRect size {};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 876);
    EXPECT_EQ(size.getHeight(), 310);

    // The editor may paint only after the window's messages have been served, so wait for the
    // background to appear at x 5, y 5. Pixels lie row by row: 5 * 876 + 5 = 4385.
    serveUntil([window] { return capture(window, 876, 310)[5 * 876 + 5] == 0x213d32u; });
    const auto pixels = capture(window, 876, 310);
    writePng(std::string(QUILLWAVE_SCREENSHOT_DIR) + "/windows-editor.png", 876, 310, pixels);

    EXPECT_EQ(pixels[5 * 876 + 5], 0x213d32u) << "the background";
    EXPECT_EQ(pixels[150 * 876 + 20], 0xf2ead4u) << "the light panel";

    // The view has to let go of its parent window while that window still exists, so this comes
    // before DestroyWindow.
    EXPECT_EQ(view->removed(), kResultOk);
    DestroyWindow(window);
}
