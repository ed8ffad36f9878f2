// The parameters' texts: each value shows as a whole percentage, and typed text is read as one.
#include "Parameters.h"
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

namespace quillwave
{

// Ties go to the even neighbour: 12.5 shows as 12, while 13.5 shows as 14. Formatting does not
// clamp, so -0.2 keeps its sign.
TEST(PercentText, FormatsWholePercentagesWithHalvesToEven)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        { 0.48f, "48%" },  { 0.7f, "70%" },   { 0.25f, "25%" },  { 0.0f, "0%" },    { 1.0f, "100%" },
        { 0.125f, "12%" }, { 0.625f, "62%" }, { 0.485f, "48%" }, { 0.135f, "14%" }, { -0.2f, "-20%" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(formatPercent(c.value, 2), c.text) << c.value;
}

TEST(PercentText, GridValuesShowTheSameTextThroughTheParameter)
{
    ZuvavidizoPlugin plugin;
    // The text now comes from the parameter itself, which has to agree with formatPercent on the
    // same ties.
    auto& tone = *plugin.parameterState.getParameter("p0");

    const struct
    {
        float value;
        const char* text;
    } cases[] = { { 0.125f, "12%" }, { 0.625f, "62%" }, { 0.485f, "48%" }, { 0.135f, "14%" }, { 0.4567f, "46%" } };

    for (const auto& c : cases)
    {
        tone.setValueNotifyingHost(c.value);
        EXPECT_EQ(tone.getCurrentValueAsText(), c.text) << c.value;
    }
}

// Parsing does not clamp: 150% stays 1.5. Text without a leading number reads as 0.
TEST(PercentText, ParsesTheLeadingNumber)
{
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        { "48%", 0.48f }, { "48", 0.48f },   { "  35%", 0.35f },   { "", 0.0f },    { "loud", 0.0f },
        { "150%", 1.5f }, { "-20%", -0.2f }, { "12.5 %", 0.125f }, { "nan", 0.0f }, // NaN would stick in the smoothing
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(parsePercent(c.text), c.value) << '"' << c.text << '"';
}

TEST(PercentText, TypedTextIsClampedAndSnappedByTheParameter)
{
    ZuvavidizoPlugin plugin;
    auto& level = *plugin.parameterState.getParameter("p3");

    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        { "150%", 1.0f },
        { "-20%", 0.0f },
        { "45.67%", 0.457f },
        { "nan", 0.0f },
        { "1e4294967296", 1.0f }, // regression: the exponent wrapped around to 0, giving 1 %
        { "-1e4294967296%", 0.0f },
        { "1e-4294967296", 0.0f },
        { "5e+00000000000000000001%", 0.5f },
    };

    for (const auto& c : cases)
    {
        // Takes the path of a typed value: text to value, then into the parameter, then read back
        // as the engine's raw value. 45.67% parses to 0.4567 and snaps to 0.457. Zeros in front of
        // an exponent do not count, so 5e+0…01% is 50%.
        level.setValueNotifyingHost(level.getValueForText(c.text));
        EXPECT_FLOAT_EQ(plugin.parameterState.getRawParameterValue("p3")->load(), c.value) << c.text;
    }
}

} // namespace quillwave
