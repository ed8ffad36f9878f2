/*
 * Checks readNumber against JUCE's own String::getDoubleValue. A fixed list of awkward texts and
 * 20000 generated ones go through both readers, and the results have to agree bit for bit, except
 * that a NaN only has to be a NaN. Texts whose exponent is too long for an int have no usable JUCE
 * result, so a second test gives their expected values by hand. juceReadsNumberSafely has to tell
 * the two groups apart: true for the first, false for the second.
 */
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quillwave
{
namespace
{
    // Gives the raw bit pattern, because == calls 0.0 and -0.0 equal and would hide a lost sign.
    // memcpy is the defined way to look at a double's bytes as an integer.
    std::uint64_t bitsOf(double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    // Texts made of the parts a number has, each part often missing or odd, with exponents of
    // at most nine digits: JUCE's own reader is defined for all of them.
    std::vector<std::string> numberLikeTexts(int count)
    {
        // The fixed seed brings a failing text back on the next run of the same build.
        juce::Random random(20240611);
        // The caller passes the array's length as n, so that number must change together with the
        // array.
        const auto pick = [&random](const char* const* choices, int n) { return std::string(choices[random.nextInt(n)]); };
        const auto digits = [&random](int most)
        {
            std::string text;
            const int length = random.nextInt(most + 1);
            // A third of the draws force a zero and the rest pick from ten digits, so a zero comes
            // up with chance 1/3 + 2/3 * 1/10 = 0.4. That makes leading and trailing zeros
            // frequent.
            for (int i = 0; i < length; ++i)
                text += char('0' + (random.nextInt(3) == 0 ? 0 : random.nextInt(10)));
            return text;
        };

        // An entry that is listed twice is picked twice as often: two of the five choices here are
        // empty.
        const char* const spaces[] = { "", "", " ", "\t\n", "\xc2\xa0" };
        const char* const signs[] = { "", "", "-", "+", "--" };
        const char* const points[] = { "", ".", "." };
        const char* const exponents[] = { "", "e", "E", "e-", "e+", "e+-" };
        const char* const tails[] = { "", "%", " %", "x", ".5", "e3" };

        std::vector<std::string> texts;
        texts.reserve(std::size_t(count));
        // Half of the digit runs are short and half may be long: 25 digits are more than a double
        // can hold, so dropped digits and rounding are covered too.
        for (int i = 0; i < count; ++i)
            texts.push_back(pick(spaces, 5) + pick(signs, 5) + digits(random.nextBool() ? 3 : 25) + pick(points, 3)
                            + digits(random.nextBool() ? 3 : 25) + pick(exponents, 6) + digits(random.nextBool() ? 3 : 9) + pick(tails, 6));
        return texts;
    }
} // namespace

TEST(NumberText, ReadsEveryTextAsJuceDoesWhereJuceIsDefined)
{
    std::vector<std::string> texts = {
        "",
        " ",
        "0.5",
        "  35%",
        "\t\n12",
        "+3",
        "-3",
        "--3",
        "+-3",
        "-",
        ".",
        "-.",
        "0",
        "-0",
        "00.000",
        "-0.0",
        "0.",
        ".5",
        "5.",
        "1.5e3",
        "1.5E-3",
        "1e",
        "1e+",
        "1e-",
        "1ex",
        "2.5e+07x",
        "nan",
        "NaN",
        "-nan",
        "nanx",
        "na",
        "inf",
        "-INF",
        "infinity",
        "in",
        "i",
        "n",
        "loud",
        "0x1p3",
        "1,5",
        "12abc",
        "1.2.3",
        "0.7000000476837158",
        "0.4800000190734863",
        "123456789012345678901234567890",
        "0.000000000000000000001",
        "0.1234567890123456789",
        "99999999999999999999e-5",
        "1e308",
        "1.8e308",
        "1e309",
        "1e310",
        "-1e310",
        "1e-307",
        "1e-308",
        "1e-309",
        "1e-320",
        "1e-330",
        "-1e-330",
        "4.9406564584124654e-324",
        "0e400",
        "-0e400",
        "0e-400",
        "5e+00000000000000000001",
        "1" + std::string(300, '0'),
        "1" + std::string(400, '0'),
        "-1" + std::string(500, '0') + "e-480",
        "0." + std::string(400, '0') + "1",
        std::string("\xe3\x80\x80") + "7", // an ideographic space, then a digit
    };

    for (const auto& text : numberLikeTexts(20000))
        texts.push_back(text);

    for (const auto& text : texts)
    {
        // Some texts hold bytes beyond ASCII, such as the no-break space, so they have to be
        // decoded as UTF-8.
        const auto string = juce::String::fromUTF8(text.c_str());
        const double expected = string.getDoubleValue();
        const double actual = readNumber(string);
        EXPECT_TRUE(juceReadsNumberSafely(string)) << '"' << text << '"';

        // NaNs can differ in sign and payload bits, so their patterns are not compared.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(actual)) << '"' << text << '"';
        else
            ASSERT_EQ(bitsOf(actual), bitsOf(expected)) << '"' << text << "\": " << actual << " instead of " << expected;
    }
}

TEST(NumberText, ExponentsTooLongForAnIntReadAsInfinityOrZero)
{
    // Regression: JUCE's reader overflows an int on these (undefined behaviour), and in practice
    // wraps the exponent around.
    const struct
    {
        // 4294967296 is 2 to the power 32, whose low 32 bits are zero. An exponent wrapped to 32
        // bits would therefore turn "1e4294967296" into 1 instead of infinity.
        const char* text;
        double value;
    } cases[] = {
        { "0e7000000476837158", HUGE_VAL }, // as "0e400" reads
        { "1e4294967296", HUGE_VAL },
        { "-1e4294967296", -HUGE_VAL },
        { "1e-4294967296", 0.0 },
        { "-1e-99999999999999999999999999", -0.0 },
        { "12345678901234567890e2147483647", HUGE_VAL }, // the dropped digits push it over
        { "0.5e"
          "99999999999999999999999999999999999999999999999999%",
          HUGE_VAL },
    };

    for (const auto& c : cases)
    {
        // Comparing bits keeps the -0.0 case distinct from 0.0.
        EXPECT_EQ(bitsOf(readNumber(c.text)), bitsOf(c.value)) << c.text << " read as " << readNumber(c.text);
        EXPECT_FALSE(juceReadsNumberSafely(c.text)) << c.text;
    }
}

} // namespace quillwave
