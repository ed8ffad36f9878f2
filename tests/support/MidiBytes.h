#pragma once

// Three-byte MIDI channel messages as a host sends them, for tests of the engine (raw bytes)
// and of the processor (JUCE's MIDI buffers, see PluginTestSupport.h) alike.
#include <cstdint>

namespace quillwave::testing
{

struct MidiBytes
{
    std::uint8_t data[3];
};

constexpr MidiBytes channelMessage(int status, int data1, int data2)
{
    return { { std::uint8_t(status), std::uint8_t(data1), std::uint8_t(data2) } };
}

constexpr MidiBytes noteOnMessage(int note, int velocity = 100, int channel = 0) { return channelMessage(0x90 | channel, note, velocity); }
constexpr MidiBytes noteOffMessage(int note, int channel = 0) { return channelMessage(0x80 | channel, note, 0); }
constexpr MidiBytes controllerMessage(int number, int value, int channel = 0) { return channelMessage(0xB0 | channel, number, value); }

} // namespace quillwave::testing
