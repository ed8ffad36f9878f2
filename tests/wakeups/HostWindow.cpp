#include "HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace wakeups
{

HostWindow::HostWindow(int w, int h) : width(w), height(h), display(XOpenDisplay(nullptr))
{
    if (display == nullptr)
        throw std::runtime_error("no X display");

    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
}

HostWindow::~HostWindow()
{
    XDestroyWindow(display, window);
    XCloseDisplay(display);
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
