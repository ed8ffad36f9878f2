/*
 * Creates and maps a plain X window over a connection of its own, plays mouse input through the X
 * server, and reads the shown pixels back. The constructor opens the connection that every later
 * call uses, and the destructor closes it after destroying the window.
 */
#include "HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

#include <stdexcept>

namespace wakeups
{

HostWindow::HostWindow(int w, int h) : width(w), height(h), display(XOpenDisplay(nullptr))
{
    if (display == nullptr)
        throw std::runtime_error("no X display");

    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
    XMapWindow(display, window);
    // Waits until the server has handled the requests above, so that another connection can
    // already use the window's id.
    XSync(display, False);
}

HostWindow::~HostWindow()
{
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

void HostWindow::drag(int fromX, int fromY, int toX, int toY) const
{
    using namespace std::chrono_literals;
    const auto screen = DefaultScreen(display);
    const auto pause = [this]
    {
        // Xlib queues requests, so without the flush the event could still be unsent while the
        // thread sleeps.
        XFlush(display);
        std::this_thread::sleep_for(50ms); // as a hand moves, not all in one instant
    };
    XTestFakeMotionEvent(display, screen, fromX, fromY, 0);
    pause();
    XTestFakeButtonEvent(display, 1, True, 0);
    pause();
    for (int step = 1; step <= 10; ++step)
    {
        // Multiplying before dividing makes the tenth step land exactly on the target: from 10 to
        // 110, the steps give 20, 30 and so on to 110.
        XTestFakeMotionEvent(display, screen, fromX + (toX - fromX) * step / 10, fromY + (toY - fromY) * step / 10, 0);
        pause();
    }
    XTestFakeButtonEvent(display, 1, False, 0);
    pause();
}

std::vector<std::uint32_t> HostWindow::pixels(int left, int top, int areaWidth, int areaHeight) const
{
    std::vector<std::uint32_t> result;
    XImage* image = XGetImage(display, window, left, top, unsigned(areaWidth), unsigned(areaHeight), AllPlanes, ZPixmap);
    if (image == nullptr)
        return result;

    for (int y = 0; y < areaHeight; ++y)
        for (int x = 0; x < areaWidth; ++x)
            result.push_back(std::uint32_t(XGetPixel(image, x, y)) & 0xffffffu);

    XDestroyImage(image);
    return result;
}

} // namespace wakeups
