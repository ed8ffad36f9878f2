/*
 * Drives a SynthEngine without a plug-in around it: preparedEngine() sets one up, the send
 * functions feed it MIDI, and render() pulls stereo frames into vectors. The engine keeps its
 * state between calls, so the order of events and renders is the timeline of the test, and an
 * event takes its place before the next frame rendered.
 */
#pragma once

#include "MidiBytes.h"
#include "SynthEngine.h"

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
    #include <xmmintrin.h>
#endif

namespace quillwave::testing
{

// The instruction sets this processor runs, each kernel's by its name.
inline std::vector<kernels::InstructionSet> supportedSets()
{
    // Keeps the order of kernels::instructionSets and drops what this processor cannot run, as
    // executing an unsupported instruction would end the whole test program.
    std::vector<kernels::InstructionSet> sets;
    for (const auto set : kernels::instructionSets)
        if (kernels::isSupported(set))
            sets.push_back(set);
    return sets;
}

inline const char* nameOf(kernels::InstructionSet set) { return kernels::kernelFor(set).name; }

// Flushes denormals to zero for its lifetime, as the plug-in does around every block.
class FlushDenormals
{
public:
    FlushDenormals()
    {
#if defined(__SSE__) || defined(_M_X64)
        // The control register belongs to the thread, so the object has to be destroyed on the
        // thread that made it. Adding bits to the saved value leaves the rounding mode and
        // exception masks as they were.
        saved = _mm_getcsr();
        _mm_setcsr(saved | 0x8040); // flush-to-zero and denormals-are-zero
#elif defined(__aarch64__)
        saved = __builtin_aarch64_get_fpcr();
        __builtin_aarch64_set_fpcr(saved | (1u << 24)); // FZ: denormal inputs and results are zeros
#endif
    }
    ~FlushDenormals()
    {
#if defined(__SSE__) || defined(_M_X64)
        _mm_setcsr(saved);
#elif defined(__aarch64__)
        __builtin_aarch64_set_fpcr(saved);
#endif
    }
    // A copy would restore the register a second time, at the end of its own lifetime.
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    // Stays 0 and unused on other processors, where the class does nothing.
    unsigned int saved = 0;
};

inline void send(SynthEngine& engine, const MidiBytes& message) { engine.handleMidiEvent(message.data, 3); }
inline void send(SynthEngine& engine, int status, int data1, int data2) { send(engine, channelMessage(status, data1, data2)); }

inline void noteOn(SynthEngine& engine, int note, int velocity = 100, int channel = 0)
{
    send(engine, noteOnMessage(note, velocity, channel));
}
inline void noteOff(SynthEngine& engine, int note, int channel = 0) { send(engine, noteOffMessage(note, channel)); }
inline void controller(SynthEngine& engine, int number, int value, int channel = 0)
{
    send(engine, controllerMessage(number, value, channel));
}

struct Rendered
{
    std::vector<float> left;
    std::vector<float> right;
};

// Continues where the last call stopped: two calls of 100 frames give the same stretch as one of
// 200. Zero frames give empty vectors; a negative count would turn into a huge size and make
// reserve throw.
inline Rendered render(SynthEngine& engine, int numFrames)
{
    Rendered out;
    out.left.reserve(std::size_t(numFrames));
    out.right.reserve(std::size_t(numFrames));

    for (int i = 0; i < numFrames; ++i)
    {
        const auto frame = engine.renderFrame();
        out.left.push_back(frame.left);
        out.right.push_back(frame.right);
    }

    return out;
}

// Rounds to the nearest frame, because a product can fall just below a whole number: 0.29 * 100 is
// slightly under 29, and cutting it off would give 28.
inline int framesFor(double seconds, double sampleRate) { return int(std::lround(seconds * sampleRate)); }

// An engine prepared at the given rate with all parameters at the given values.
inline SynthEngine preparedEngine(double sampleRate = 48000.0, EngineParams params = {})
{
    SynthEngine engine;
    // Filled in before prepare(), so the engine is prepared with its parameters already in place.
    engine.target = params;
    engine.prepare(sampleRate);
    return engine;
}

} // namespace quillwave::testing
