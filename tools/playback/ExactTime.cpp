#include "ExactTime.h"

#include <cmath>

namespace quillwave::render
{
namespace
{
    // Wide enough for a day's worth of ticks times any tempo, times a double's 53-bit mantissa.
    using Wide = __int128;
} // namespace

std::int64_t ExactTime::sampleAt(double sampleRate) const noexcept
{
    // The rate is mantissa * 2^exponent exactly, with an odd mantissa of at most 53 bits.
    int exponent = 0;
    auto mantissa = std::int64_t(std::ldexp(std::frexp(sampleRate, &exponent), 53));
    exponent -= 53;
    while (mantissa != 0 && mantissa % 2 == 0)
    {
        mantissa /= 2;
        ++exponent;
    }

    Wide dividend = Wide(numerator) * mantissa, divisor = denominator;
    if (exponent >= 0)
        dividend <<= exponent;
    else
        divisor <<= -exponent;

    // Half away from zero, for the non-negative times events have.
    return std::int64_t((2 * dividend + divisor) / (2 * divisor));
}

bool operator<(const ExactTime& a, const ExactTime& b) noexcept
{
    return Wide(a.numerator) * b.denominator < Wide(b.numerator) * a.denominator;
}

} // namespace quillwave::render
