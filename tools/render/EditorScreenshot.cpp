/*
 * Takes a picture of a plug-in's editor by showing it on the X display and reading the pixels back
 * from the root window. The capture loop alternates between running JUCE's message loop, which
 * lets the editor paint, and grabbing its screen area. It ends when two successive grabs are
 * identical or the attempts run out. X resources and the editor sit in owning pointers, so they
 * are released on errors too.
 */
#include "EditorScreenshot.h"

#include "ToolError.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace quillwave::render
{
namespace
{
    // The plug-in draws its editor into its own X window inside ours, so the pixels are read
    // back from the screen rather than from JUCE's component tree.
    juce::Image grabScreen(juce::Rectangle<int> area)
    {
        const std::unique_ptr<Display, int (*)(Display*)> display { XOpenDisplay(nullptr), XCloseDisplay };
        if (display == nullptr)
            throw ToolError("cannot open the X display");

        // XDestroyImage is a macro, so a lambda wraps it to serve as a deleter.
        const auto destroy = [](XImage* image) { XDestroyImage(image); };
        const std::unique_ptr<XImage, decltype(destroy)> pixels { XGetImage(display.get(), DefaultRootWindow(display.get()), area.getX(),
                                                                            area.getY(), unsigned(area.getWidth()),
                                                                            unsigned(area.getHeight()), AllPlanes, ZPixmap),
                                                                  destroy };
        if (pixels == nullptr)
            throw ToolError("cannot read the editor's pixels from the X display");

        juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // The shifts fit a pixel with red in bits 16 to 23, green in 8 to 15 and blue in 0
                // to 7: 0x336699 gives 0x33, 0x66 and 0x99.
                const auto p = XGetPixel(pixels.get(), x, y);
                image.setPixelAt(x, y,
                                 juce::Colour(juce::uint8((p & pixels->red_mask) >> 16), juce::uint8((p & pixels->green_mask) >> 8),
                                              juce::uint8(p & pixels->blue_mask)));
            }

        return image;
    }

    bool samePixels(const juce::Image& a, const juce::Image& b)
    {
        // The first reading has no predecessor, and an editor that has resized itself differs in
        // bounds; both count as not yet settled.
        if (! a.isValid() || a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;

        return true;
    }
} // namespace

juce::Image captureEditor(juce::AudioPluginInstance& plugin)
{
    if (! plugin.hasEditor())
        throw ToolError("the plug-in has no editor");

    std::unique_ptr<juce::AudioProcessorEditor> editor { plugin.createEditorIfNeeded() };
    if (editor == nullptr)
        throw ToolError("the plug-in could not open its editor");

    // XGetImage fails for an area reaching outside the root window, so the top left corner leaves
    // the editor the most room.
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    editor->toFront(false);

    // Let the plug-in attach and paint, then wait until two readings agree.
    auto& messages = *juce::MessageManager::getInstance();
    juce::Image previous;

    // At 250 ms each, 40 attempts wait about ten seconds at most.
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        messages.runDispatchLoopUntil(250);
        auto current = grabScreen(editor->getScreenBounds());

        // The third reading, after about 750 ms, is the earliest that can be returned; two equal
        // grabs before that may just show a window not painted yet.
        if (attempt >= 2 && samePixels(previous, current))
            return current;

        previous = std::move(current);
    }

    // An editor that keeps moving never gives two equal readings, so its last one is used.
    return previous;
}

} // namespace quillwave::render
