/*
 * Creates a bare window, keeps its thread's messages moving, copies its pixels out through GDI and
 * encodes them as a PNG with zlib alone. Pixels pass from capture to writePng as one 0xRRGGBB word
 * each, row by row without padding, so both calls need the same width and height. Painting happens
 * while messages are dispatched, so pump before capturing.
 */
#include "Win32HostWindow.h"

#include <zlib.h>

#include <fstream>

namespace win32host
{

// A 2 x 2 image makes 14 raw bytes: each row is one filter byte and two pixels of three bytes.
void writePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels)
{
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y)
    {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x)
        {
            const auto p = pixels[std::size_t(y * width + x)];
            raw.insert(raw.end(), { std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p) });
        }
    }

    // compressBound gives the worst-case size; compress2 then overwrites packedSize with the real
    // one, hence the resize after it.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);

    std::ofstream out(path, std::ios::binary);
    const auto bigEndian = [&out](std::uint32_t v)
    {
        const char bytes[] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
        out.write(bytes, 4);
    };
    const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data)
    {
        bigEndian(std::uint32_t(data.size()));
        out.write(type, 4);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        // The checksum covers the type and the data but not the length, so it is built in two
        // calls.
        auto crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
        crc = crc32(crc, data.data(), uInt(data.size()));
        bigEndian(std::uint32_t(crc));
    };

    out.write("\x89PNG\r\n\x1a\n", 8);
    std::vector<std::uint8_t> header;
    for (const auto v : { std::uint32_t(width), std::uint32_t(height) })
        header.insert(header.end(), { std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v) });
    header.insert(header.end(), { 8, 2, 0, 0, 0 }); // 8-bit RGB
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
}

void pumpMessages(DWORD milliseconds)
{
    const auto end = GetTickCount() + milliseconds;
    MSG message;

    while (GetTickCount() < end)
    {
        // A null window takes messages for every window of this thread, child windows included.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

HWND createHostWindow(int width, int height)
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuillwaveTestHost";
    // A second call fails to register the name again, which is harmless: the first registration
    // still serves.
    RegisterClassW(&windowClass);

    // A popup without border or caption has a client area of exactly width x height, the area
    // capture reads.
    return CreateWindowExW(0, windowClass.lpszClassName, L"Quillwave test host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
}

std::vector<std::uint32_t> capture(HWND window, int width, int height)
{
    HDC windowDc = GetDC(window);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, width, height);
    const auto previous = SelectObject(memoryDc, bitmap);
    BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    std::vector<std::uint32_t> pixels(std::size_t(width * height));
    GetDIBits(memoryDc, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);

    // A bitmap cannot be deleted while selected into a device context, so the old one goes back
    // first.
    SelectObject(memoryDc, previous);
    DeleteObject(bitmap);
    DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);

    // GDI leaves the top byte of a 32-bit pixel unspecified; clearing it lets pixels be compared
    // with plain 0xRRGGBB values.
    for (auto& p : pixels)
        p &= 0xffffffu;
    return pixels;
}
} // namespace win32host
