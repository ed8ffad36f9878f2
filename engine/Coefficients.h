#pragma once

// The engine's per-sample and per-note coefficients as small pure functions, so that each can
// be checked on its own. The precision of every step (double or float) is part of the sound.
#include <cmath>

namespace quillwave::coefficients
{

inline constexpr double pi = 3.141592653589793;

// Filter cutoff in Hz: 180 Hz at tone 0, 1440 Hz at 0.5, 11520 Hz at 1, kept below 0.36 of
// the sample rate.
inline float filterCutoff(float tone, double sampleRate) noexcept
{
    const float cutoff = std::exp2f(6.0f * tone) * 180.0f;    // Hz: six octaves up from 180 Hz
    const auto limit = static_cast<float>(sampleRate * 0.36); // Hz
    return cutoff < limit ? cutoff : limit;
}

// The low-pass sections' frequency warping, tan(pi * fc / fs).
inline float filterCoefficient(float cutoff, double sampleRate) noexcept
{
    return static_cast<float>(std::tan(static_cast<double>(cutoff) * pi / sampleRate));
}

// Covers 95% of the way to 1 in 0.92 A^2 + 0.008 seconds (8 ms to 0.928 s).
inline float attackCoefficient(float attack, double sampleRate) noexcept
{
    const auto a = static_cast<double>(attack);
    // 3 = -ln 0.05; the time in seconds
    return static_cast<float>(1.0 - std::exp(-3.0 / ((a * 0.92 * a + 0.008) * sampleRate)));
}

// Falls by a factor of 1000 in 4.17 R^2 + 0.13 seconds (0.13 s to 4.3 s).
inline float releaseCoefficient(float release, double sampleRate) noexcept
{
    const auto r = static_cast<double>(release);
    // 6.908 = ln 1000; the time in seconds
    return static_cast<float>(std::exp(-6.908 / ((r * 4.17 * r + 0.13) * sampleRate)));
}

// A slot's phase step: its detune spread of (slot - 3.5) x 0.14% and the common vibrato of
// 0.08%, both scaled by detune; never more than 0.46 cycles per sample.
inline double voiceStep(int slot, double lfo, double detune, double increment) noexcept
{
    const double step = (((slot - 3.5) * 0.0014 + lfo * 0.0008) * detune + 1.0) * increment; // cycles per sample
    return step < 0.46 ? step : 0.46;
}

// Base phase step per sample of a MIDI note.
inline double noteIncrement(int note, double sampleRate) noexcept
{
    return std::exp2((note - 69) / 12.0) * 440.0 / sampleRate; // cycles per sample: A4 = 440 Hz
}

inline float velocityGain(int velocity) noexcept { return static_cast<float>(velocity) / 127.0f * 0.65f + 0.35f; }

} // namespace quillwave::coefficients
