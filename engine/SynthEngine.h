#pragma once

#include "EngineParams.h"
#include "KnobGlide.h"
#include "Voice.h"
#include "simd/VoiceKernel.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quillwave
{

struct StereoFrame
{
    float left = 0.0f;
    float right = 0.0f;
};

template <int numValues>
struct CoefficientCache
{
    bool valid = false;
    float knob = 0.0f;
    float values[numValues] {};
};

// All the state that makes sound. Plain data: the audio thread owns it while processing, and
// the host never runs prepare, reset and rendering at the same time.
struct SynthEngine
{
    static constexpr int numMidiChannels = 16;

    double sampleRate = 48000.0;
    EngineParams target;   // latest snapshot of the parameters
    EngineParams smoothed; // glides toward target; the renderer reads only these
    VoiceSlots voices;
    std::array<bool, numMidiChannels> sustainDown {};
    std::vector<float> delayLine; // mono chorus delay; empty until the first prepare
    std::uint64_t noteCounter = 0;
    std::int32_t writePos = 0;
    double lfoPhase = 0.0;          // after the last frame that sounded, or since the reset
    std::int64_t lfoFramesOwed = 0; // silent frames since then: their steps are taken in one go when a frame sounds
    float smoothingCoeff = 0.0f;
    float stealFadeCoeff = 0.0f;

    // Takes the host's sample rate, sizes the delay line (the engine's only allocation) and
    // resets. Until the first call the engine renders silence.
    void prepare(double newSampleRate);

    // Silences everything (voices, pedals, delay line) and restarts smoothing from the targets.
    // Keeps the sample rate, the targets and the delay line's size.
    void reset() noexcept;

    bool isPrepared() const noexcept { return ! delayLine.empty(); }

    // The LFO phase after every frame rendered so far, and the same made the stored one.
    double lfoPhaseNow() const noexcept;
    void settleLfo() noexcept;

    // Renders numFrames stereo frames, advancing every per-sample state frame by frame, with no
    // MIDI in between. Once every voice has died away and the chorus has played out, a block
    // costs next to nothing: it only advances the LFO, the smoothing and the write position, and
    // its output is exact zeros.
    void render(float* left, float* right, int numFrames) noexcept;

    // Renders one stereo frame.
    StereoFrame renderFrame() noexcept;

    // No voice sounds, no residual is left and the chorus line holds only zeros: rendering
    // would only produce zeros.
    bool isSilent() const noexcept;

    // Silent, and every knob has settled on its target: the next frames, until a note or a knob
    // moves, are zeros and counting, with no floating-point arithmetic at all (so they need no
    // guard against denormals).
    bool isAtRest() const noexcept;

    // While at rest, renders as render() would (zeros, and the same state after) without looking.
    void rest(float* left, float* right, int numFrames) noexcept;

    // Applies one raw MIDI message: notes, sustain pedal and the channel-mode controllers.
    // Everything else is ignored.
    void handleMidiEvent(const std::uint8_t* data, int numBytes) noexcept;

    // The vectorised code path used: by default the widest one the processor supports.
    void useInstructionSet(kernels::InstructionSet set) noexcept;
    kernels::InstructionSet instructionSet() const noexcept { return kernelSet; }

private:
    void noteOn(int channel, int note, int velocity) noexcept;
    void noteOff(int channel, int note) noexcept;
    void controllerChange(int channel, int controller, int value) noexcept;
    void pedalUp(int channel) noexcept;
    void allSoundOff(int channel) noexcept;
    void allNotesOff(int channel) noexcept;
    int chooseSlotForNoteOn() const noexcept;

    // Rendering, in Renderer.cpp.
    void renderChunk(float* left, float* right, int numFrames) noexcept;
    void renderSilence(float* left, float* right, int numFrames) noexcept;
    bool chorusHasPlayedOut() const noexcept;
    void frameCoefficients(const KnobFrames& knobs, unsigned moved, int numFrames, kernels::FrameControls& controls) noexcept;
    kernels::ChorusLine chorusLine() noexcept;
    void forgetCaches() noexcept;

    KnobGlide glide;

    // The coefficients last computed for each group, and the knob value (bit pattern) they were
    // computed from. None of it is state of the sound: each is checked against its knob's value.
    struct Caches
    {
        CoefficientCache<3> filter;  // cutoffWarp, denominator1, denominator2, from Tone
        CoefficientCache<1> attack;  // attackCoeff
        CoefficientCache<1> release; // releaseCoeff
    };

    Caches caches;

    // Consecutive zero sums written to the delay line, up to its length: at its length the line
    // holds only zeros.
    std::int32_t zeroSumRun = 0;

    kernels::InstructionSet kernelSet = kernels::dispatchedInstructionSet();
    const kernels::Kernel* kernel = &kernels::kernelFor(kernelSet);
};

} // namespace quillwave
