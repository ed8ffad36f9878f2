#pragma once

#include <cstdint>

namespace quillwave::render
{

// A time in seconds as an exact fraction, numerator / denominator, as a MIDI file states it: its
// ticks times the tempo map's microseconds per quarter note over the division, with no rounding
// anywhere between the file and the sample an event lands on.
struct ExactTime
{
    std::int64_t numerator = 0;   // >= 0
    std::int64_t denominator = 1; // > 0

    double seconds() const noexcept { return double(numerator) / double(denominator); }

    // The sample this time falls on at `sampleRate` (any finite positive double, taken exactly),
    // rounded half away from zero.
    std::int64_t sampleAt(double sampleRate) const noexcept;

    friend bool operator<(const ExactTime& a, const ExactTime& b) noexcept;
};

} // namespace quillwave::render
