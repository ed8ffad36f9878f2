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

    // What the window shows, the embedded editor included: 0xRRGGBB, row by row.
    std::vector<std::uint32_t> pixels() const;

    const int width, height;

private:
    Display* display = nullptr;
    unsigned long window = 0;
};

} // namespace wakeups
