#pragma once

// The engine's per-note and per-rate coefficients, and the per-frame ones while the renderer
// still computes them one frame at a time, as small pure functions, so that each can be checked
// on its own. The precision of every step (double or float) is part of the sound.
#include "VoiceDesign.h"

#include <cmath>
#include <cstddef>

namespace quillwave::coefficients
{

// Filter cutoff in Hz: 180 Hz at tone 0, 1440 Hz at 0.5, 11520 Hz at 1, kept below 0.36 of
// the sample rate.
inline float filterCutoff(float tone, double sampleRate) noexcept
{
    const float cutoff = std::exp2f(design::cutoffOctaves * tone) * design::lowestCutoff;
    const auto limit = static_cast<float>(sampleRate * design::cutoffLimit);
    return cutoff < limit ? cutoff : limit;
}

// The low-pass sections' frequency warping, tan(pi * fc / fs).
inline float filterCoefficient(float cutoff, double sampleRate) noexcept
{
    return static_cast<float>(std::tan(static_cast<double>(cutoff) * design::pi / sampleRate));
}

inline float attackCoefficient(float attack, double sampleRate) noexcept
{
    const auto a = static_cast<double>(attack);
    return static_cast<float>(1.0
                              - std::exp(-design::attackLogRatio / ((a * design::attackCurve * a + design::shortestAttack) * sampleRate)));
}

inline float releaseCoefficient(float release, double sampleRate) noexcept
{
    const auto r = static_cast<double>(release);
    return static_cast<float>(std::exp(-design::releaseLogRatio / ((r * design::releaseCurve * r + design::shortestRelease) * sampleRate)));
}

// Base phase step per sample of a MIDI note, in cycles.
inline double noteIncrement(int note, double sampleRate) noexcept
{
    return std::exp2((note - design::tuningNote) / 12.0) * design::tuningFrequency / sampleRate;
}

inline float velocityGain(int velocity) noexcept
{
    return static_cast<float>(velocity) / 127.0f * design::velocityGainSpan + design::velocityGainFloor;
}

// Per-sample factor of a one-pole glide with the given time constant.
inline float glideCoefficient(double seconds, double sampleRate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (sampleRate * seconds)));
}

// Per-sample factor of an exponential decay with the given time constant.
inline float decayCoefficient(double seconds, double sampleRate) noexcept
{
    return static_cast<float>(std::exp(-1.0 / (sampleRate * seconds)));
}

inline std::size_t delayLineLength(double sampleRate) noexcept
{
    return static_cast<std::size_t>(std::ceil(sampleRate * design::delayLineTime)) + design::delayLinePadding;
}

} // namespace quillwave::coefficients
