#pragma once

// A host's plain Win32 window for the plug-ins' editors under Wine, with what the tests do with
// it: serve its messages, read its pixels, and write them as a PNG to look at.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace win32host
{

// A visible popup window of that size at the screen's corner.
HWND createHostWindow(int width, int height);

// Serves the thread's window messages for that long.
void pumpMessages(DWORD milliseconds);

// The window's pixels, 0xRRGGBB, top row first.
std::vector<std::uint32_t> capture(HWND window, int width, int height);

// A PNG of 8-bit RGB pixels, for looking at what a test saw.
void writePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels);

// Serves the window until `painted` holds (a guard against a hang only: Wine on a busy machine
// can take seconds), then a little longer for the rest of the panel.
template <typename Condition>
bool serveUntil(Condition painted)
{
    for (DWORD waited = 0; ! painted() && waited < 30000; waited += 100)
        pumpMessages(100);
    pumpMessages(200);
    return painted();
}

} // namespace win32host
