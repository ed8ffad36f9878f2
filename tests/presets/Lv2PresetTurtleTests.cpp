// The LV2 presets' Turtle: a preset's name and description become string literals that any
// Turtle reader takes, and each name a URI of its own.
#include "Lv2PresetTurtle.h"

#include <gtest/gtest.h>

#include <string>

namespace quillwave::presets
{
using namespace std::string_literals;

TEST(Lv2PresetTurtle, StringLiteralsEscapeQuotesAndControlCharactersAndKeepUtf8)
{
    const struct
    {
        std::string text;
        std::string literal;
    } cases[] = {
        { "Warm Pad", R"("Warm Pad")" },
        { "", R"("")" },
        { R"(a "quoted" word)", R"("a \"quoted\" word")" },
        { R"(back\slash\)", R"("back\\slash\\")" },
        { "two\nlines\r\n\tindented", R"("two\nlines\r\n\tindented")" },
        { "bell\a, zero\0, escape\x1b, delete\x7f"s, R"("bell\u0007, zero\u0000, escape\u001B, delete\u007F")" },
        { "Cr\u00e8me br\u00fbl\u00e9e \u266a \U0001F3B9", "\"Cr\u00e8me br\u00fbl\u00e9e \u266a \U0001F3B9\"" },
    };
    for (const auto& [text, literal] : cases)
        EXPECT_EQ(turtleString(text), literal) << text;
}

TEST(Lv2PresetTurtle, PresetUrisAreTheNameInLowerCaseWithOneHyphenForEachGap)
{
    const struct
    {
        const char* name;
        const char* slug;
    } cases[] = {
        { "Warm Pad", "warm-pad" },
        { "Saw Bass 2", "saw-bass-2" },
        { "  Brass -- Stab!  ", "brass-stab" },
        { "Lead/Solo_Lead", "lead-solo-lead" },
        { "Cr\u00e8me", "cr-me" }, // letters beyond ASCII are a gap, as URIs keep to ASCII here
        { "ALLCAPS", "allcaps" },
    };
    for (const auto& [name, slug] : cases)
        EXPECT_EQ(lv2PresetUri("urn:synth", name), "urn:synth#preset-"s + slug) << name;
}

} // namespace quillwave::presets
