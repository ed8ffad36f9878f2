#pragma once

#include <cstdint>
#include <vector>

typedef struct _XDisplay Display;

namespace wakeups
{

// A host's window on the X display named by DISPLAY, that an editor is embedded in. It has a
// connection of its own, as a host's toolkit has.
class HostWindow
{
public:
    HostWindow(int width, int height);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    unsigned long id() const { return window; }

    // What the window shows, the embedded editor included: 0xRRGGBB, row by row; of a part of
    // it, which must lie on the screen. Empty when X cannot read it.
    std::vector<std::uint32_t> pixels() const { return pixels(0, 0, width, height); }
    std::vector<std::uint32_t> pixels(int x, int y, int areaWidth, int areaHeight) const;

    // A mouse drag with the first button, from one point of the window to another, as a user's
    // (through the XTest extension: the window sits at the screen's origin).
    void drag(int fromX, int fromY, int toX, int toY) const;

    const int width, height;

private:
    Display* display = nullptr;
    unsigned long window = 0;
};

} // namespace wakeups
