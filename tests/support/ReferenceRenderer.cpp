// The engine's first renderer, kept as the executable statement of the sound: one frame at a
// time, everything computed per sample in scalar code. The shipped renderer must match it.
// Each step's precision (double or float) and the order of its products are part of the sound.
// Its numbers are written out here rather than taken from the engine's own constants, so that
// it stays an independent check of them.
#include "ReferenceRenderer.h"

#include <cmath>

namespace quillwave::reference
{
namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;

    double frac(double x) noexcept { return x - std::floor(x); }

    // Two-sample polynomial correction of a unit step at t = 0, for phase t in [0, 1).
    double polyBlep(double t, double dt) noexcept
    {
        if (t < dt)
        {
            const double x = t / dt;
            return (x + x) - x * x - 1.0;
        }

        if (t > 1.0 - dt)
        {
            const double x = (t - 1.0) / dt;
            return x * x + (x + x) + 1.0;
        }

        return 0.0;
    }

    // Cutoff in Hz: six octaves up from 180 Hz, kept below 0.36 of the sample rate.
    float filterCutoff(float tone, double sampleRate) noexcept
    {
        const float cutoff = std::exp2f(6.0f * tone) * 180.0f;
        const auto limit = static_cast<float>(sampleRate * 0.36);
        return cutoff < limit ? cutoff : limit;
    }

    // A slot's phase step: its detune spread of (slot - 3.5) x 0.14% and the common vibrato of
    // 0.08%, both scaled by detune; never more than 0.46 cycles per sample.
    double voiceStep(int slot, double lfo, double detune, double increment) noexcept
    {
        const double step = (((slot - 3.5) * 0.0014 + lfo * 0.0008) * detune + 1.0) * increment;
        return step < 0.46 ? step : 0.46;
    }

    // One trapezoidal state-variable low-pass section; returns its low-pass output.
    float lowPassSection(float input, float g, float damping, float& state1, float& state2) noexcept
    {
        const float v = ((input - state2) * g + state1) / ((g + damping) * g + 1.0f);
        const float lp = v * g + state2;
        state1 = 2.0f * v - state1;
        state2 = 2.0f * lp - state2;
        return lp;
    }

    float readDelay(const SynthEngine& engine, double samplesBack) noexcept
    {
        const auto& delayLine = engine.delayLine;
        const auto writePos = engine.writePos;
        const auto n = static_cast<std::int32_t>(delayLine.size());
        const auto whole = static_cast<std::int32_t>(samplesBack);
        const std::int32_t a = (writePos - whole + n) % n;
        const std::int32_t b = (a + n - 1) % n; // one sample older than a
        const auto fraction = static_cast<float>(samplesBack - whole);
        return (delayLine[static_cast<std::size_t>(b)] - delayLine[static_cast<std::size_t>(a)]) * fraction
               + delayLine[static_cast<std::size_t>(a)];
    }
} // namespace

StereoFrame renderFrame(SynthEngine& engine) noexcept
{
    const double sampleRate = engine.sampleRate;
    const EngineParams& target = engine.target;
    EngineParams& smoothed = engine.smoothed;
    auto& delayLine = engine.delayLine;
    auto& writePos = engine.writePos;
    engine.settleLfo(); // an engine the shipped renderer left asleep
    double& lfoPhase = engine.lfoPhase;
    const float smoothingCoeff = engine.smoothingCoeff;
    const float stealFadeCoeff = engine.stealFadeCoeff;

    if (! engine.isPrepared())
        return {};

    for (auto field : EngineParams::fields)
        smoothed.*field = (target.*field - smoothed.*field) * smoothingCoeff + smoothed.*field;

    const float g = static_cast<float>(std::tan(static_cast<double>(filterCutoff(smoothed.tone, sampleRate)) * pi / sampleRate));

    // Attack: 95% of the way to 1 in 0.92 A^2 + 0.008 s (3 = -ln 0.05). Release: down by 1000
    // (6.908 = ln 1000) in 4.17 R^2 + 0.13 s.
    const auto a = static_cast<double>(smoothed.attack);
    const auto attackCoeff = static_cast<float>(1.0 - std::exp(-3.0 / ((a * 0.92 * a + 0.008) * sampleRate)));
    const auto r = static_cast<double>(smoothed.release);
    const auto releaseCoeff = static_cast<float>(std::exp(-6.908 / ((r * 4.17 * r + 0.13) * sampleRate)));

    // Shared 0.43 Hz LFO; this frame uses the phase from before the update.
    const double theta = lfoPhase * twoPi;
    const double lfo = std::sin(theta);
    lfoPhase = frac(0.43 / sampleRate + lfoPhase);

    const auto detune = static_cast<double>(smoothed.detune);
    float sum = 0.0f;

    for (const Voice voice : engine.voices)
    {
        const int i = voice.index();
        float& envelope = voice.envelope();
        double& phase = voice.phase();

        // A re-used slot's old sound fades out instead of stopping with a click.
        sum += voice.stealResidual();
        voice.stealResidual() *= stealFadeCoeff;

        if (! voice.isActive())
            continue;

        if (voice.keyDown() || voice.sustained())
        {
            envelope = (1.0f - envelope) * attackCoeff + envelope;
        }
        else
        {
            envelope = releaseCoeff * envelope;

            if (envelope < 0.0001f)
            {
                voice.note() = -1;
                voice.lastOutput() = 0.0f;
                continue;
            }
        }

        const double inc = voiceStep(i, lfo, detune, voice.increment());

        const double t = frac(phase);
        const double pulseWidth = std::sin(i * 0.8 + theta) * (detune * 0.1) + 0.46;
        const auto blepAtWrap = static_cast<float>(polyBlep(t, inc));
        const float square = t < pulseWidth ? 1.0f : -1.0f;
        const auto blepAtEdge = static_cast<float>(polyBlep(frac(t - pulseWidth), inc));
        const auto sub = static_cast<float>(std::sin(phase * pi)); // an octave below

        phase += inc;
        if (phase >= 2.0)
            phase -= 2.0;

        const auto naiveSaw = static_cast<float>(2.0 * t - 1.0);           // the saw before its correction
        const auto pulseMean = static_cast<float>(2.0 * pulseWidth - 1.0); // of the uncorrected pulse
        const float pulse = ((square + blepAtWrap) - blepAtEdge) - pulseMean;
        const float saw = naiveSaw - blepAtWrap;
        const float x = (pulse * 0.28f - saw * 0.52f) + sub * 0.2f;

        // Fourth-order Butterworth low-pass as two sections.
        const float lp = lowPassSection(x, g, 1.847759f, voice.filter1State1(), voice.filter1State2());
        const float y = lowPassSection(lp, g, 0.765367f, voice.filter2State1(), voice.filter2State2());

        const float out = ((y * 0.115f) * envelope) * voice.velocityGain();
        voice.lastOutput() = out;
        sum += out;
    }

    // Chorus: two taps swept by the LFO, the right one 2.15 radians ahead.
    delayLine[static_cast<std::size_t>(writePos)] = sum;
    const float wet = smoothed.chorusDepth * 0.55f;
    const auto depth = static_cast<double>(smoothed.chorusDepth);

    double delayLeft = ((depth * 0.0048) * lfo + 0.015) * sampleRate;
    delayLeft = delayLeft > 1.0 ? delayLeft : 1.0;
    double delayRight = (std::sin(theta + 2.15) * (depth * 0.0052) + 0.018) * sampleRate;
    delayRight = delayRight > 1.0 ? delayRight : 1.0;

    const float tapLeft = readDelay(engine, delayLeft);
    const float tapRight = readDelay(engine, delayRight);

    if (++writePos == static_cast<std::int32_t>(delayLine.size()))
        writePos = 0;

    return { ((tapLeft - sum) * wet + sum) * smoothed.level, ((tapRight - sum) * wet + sum) * smoothed.level };
}

} // namespace quillwave::reference
