#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace quillwave
{
namespace
{
    // JUCE keeps 17 significant digits plus one for rounding; further digits before the point
    // raise the exponent, further digits after it are dropped.
    constexpr int maxSignificantDigits = 18;

    // Beyond these decimal exponents JUCE answers infinity or zero without converting.
    constexpr std::int64_t largestExponent = std::numeric_limits<double>::max_exponent10 + 1;
    constexpr std::int64_t smallestExponent = std::numeric_limits<double>::min_exponent10 - 1;

    // Far beyond both limits and beyond any count of digits a text can hold, so that adding
    // the two exponents never overflows and the sign of the sum is always right.
    constexpr std::int64_t exponentCeiling = std::int64_t(1) << 53;

    // Whether the text starts with the lower-case ASCII word, in either letter case.
    bool startsWithWord(juce::CharPointer_UTF8 text, const char* word)
    {
        for (int i = 0; word[i] != 0; ++i)
            if (text[i] != juce::juce_wchar(word[i]) && text[i] != juce::juce_wchar(word[i] - 'a' + 'A'))
                return false;
        return true;
    }

    // Converts sign, digits, point and exponent as the C library's strtod does in the "C"
    // locale: no digits at all give 0, overflow gives HUGE_VAL and underflow zero.
    double convert(const std::string& number, bool negative, std::int64_t exponent)
    {
        double value = 0.0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        static_cast<void>(end);

        if (error == std::errc::invalid_argument)
            return 0.0;

        if (error == std::errc::result_out_of_range)
        {
            // At most 18 digits: only a positive exponent can overflow, only a negative one underflow.
            const double magnitude = exponent > 0 ? HUGE_VAL : 0.0;
            return negative ? -magnitude : magnitude;
        }

        return value;
    }
} // namespace

double readNumber(const juce::String& text)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();

    auto at = text.getCharPointer().findEndOfWhitespace();
    std::string number; // what is converted: sign, kept digits and point, exponent
    bool negative = false;

    if (*at == '-')
    {
        negative = true;
        number += '-';
        ++at;
    }
    else if (*at == '+')
    {
        ++at;
    }

    if (*at == 'n' || *at == 'N')
        return startsWithWord(at, "nan") ? std::numeric_limits<double>::quiet_NaN() : 0.0;

    if (*at == 'i' || *at == 'I')
        return startsWithWord(at, "inf") ? (negative ? -infinity : infinity) : 0.0;

    int significantDigits = 0;
    std::int64_t exponent = 0; // digits dropped before the point
    bool pointFound = false, leadingZeros = false;

    for (;; ++at)
    {
        if (at.isDigit())
        {
            const auto digit = static_cast<char>(*at);

            if (significantDigits >= maxSignificantDigits)
            {
                if (! pointFound)
                    ++exponent;
                continue;
            }

            // Zeros after the point count as significant, as they do in JUCE.
            if (! pointFound && significantDigits == 0 && digit == '0')
            {
                leadingZeros = true;
                continue;
            }

            number += digit;
            ++significantDigits;
        }
        else if (! pointFound && *at == '.')
        {
            number += '.';
            pointFound = true;
        }
        else
        {
            break;
        }
    }

    if (! leadingZeros && significantDigits == 0)
        return 0.0;

    const bool writtenExponent = *at == 'e' || *at == 'E';

    if (writtenExponent)
    {
        ++at;
        bool negativeExponent = false;

        if (*at == '-' || *at == '+')
        {
            negativeExponent = *at == '-';
            ++at;
        }

        std::int64_t written = 0;
        for (; at.isDigit(); ++at)
            written = std::min(written * 10 + (*at - '0'), exponentCeiling);

        exponent += negativeExponent ? -written : written;

        if (exponent < smallestExponent)
            return negative ? -0.0 : 0.0;
    }

    if (exponent > largestExponent)
        return negative ? -infinity : infinity;

    if (writtenExponent || exponent > 0)
        number += 'e' + std::to_string(exponent);

    return convert(number, negative, exponent);
}

bool juceReadsNumberSafely(const juce::String& text)
{
    constexpr std::int64_t intLimit = std::numeric_limits<int>::max();

    auto at = text.getCharPointer().findEndOfWhitespace();
    if (*at == '-' || *at == '+')
        ++at;

    // JUCE adds to the written exponent a count of the digits before it (how many it dropped
    // or kept, depending on the platform's reader), never more than there are.
    std::int64_t digits = 0;
    bool pointFound = false;
    for (;; ++at)
    {
        if (at.isDigit())
            ++digits;
        else if (! pointFound && *at == '.')
            pointFound = true;
        else
            break;
    }

    if (digits == 0 || (*at != 'e' && *at != 'E'))
        return true;

    ++at;
    if (*at == '-' || *at == '+')
        ++at;

    std::int64_t written = 0;
    for (; at.isDigit(); ++at)
    {
        written = written * 10 + (*at - '0');
        if (written + digits > intLimit)
            return false;
    }

    return true;
}

int wholePercent(float value) { return juce::roundToInt(value * 100.0f); }

juce::String formatPercent(float value, int /*maximumStringLength*/) { return juce::String(wholePercent(value)) + "%"; }

float parsePercent(const juce::String& text)
{
    const auto percent = static_cast<float>(readNumber(text));

    // "nan" reads as a number; a NaN parameter value would stick in the engine's
    // smoothing for good, so it counts as no number at all.
    if (std::isnan(percent))
        return 0.0f;

    return percent * 0.01f;
}

} // namespace quillwave
