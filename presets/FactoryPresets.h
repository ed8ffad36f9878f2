/*
 * Holds each preset as one row of a constexpr table and checks that table while compiling, so a
 * bad row stops the build and costs nothing at run time. Each row's values follow the order of
 * parameterTable, which also fixes how many there are. The helpers in detail serve the two
 * static_asserts at the end, and the name comparison is shared with findFactoryPreset, so the
 * lookup and the uniqueness check agree on what counts as the same name.
 */
#pragma once

// The factory presets: the one statement of them. The VST3 preset files, the LV2 bundle's
// presets, the app's menu and quillwave-render's --preset are all made from this table.
#include "ParameterTable.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quillwave::presets
{

// The categories, in the words hosts' preset browsers show; the app's menu lists them in this
// order.
inline constexpr std::array<std::string_view, 9> categories {
    "Init", "Pad", "Strings", "Brass", "Keys", "Pluck", "Bass", "Lead", "FX",
};

using PresetValues = std::array<float, parameterTable.size()>; // in parameter order, 0..1

// The text members are views that own nothing. In the table they point at string literals, so a
// copied preset stays valid for the whole run.
struct FactoryPreset
{
    std::string_view name;
    std::string_view category;
    // Values go in by position. A row with fewer values than parameterTable has entries still
    // compiles, with the rest set to 0, which passes the range check, so a new parameter needs a
    // value in each row.
    PresetValues values; // Tone, Detune, Release, Level, Chorus Depth, Attack
    std::string_view description;
};

// Counted in bytes, as string_view::size does. The assertion's message below repeats the number,
// so change both together.
inline constexpr std::size_t maxNameLength = 24;

// clang-format off
inline constexpr std::array<FactoryPreset, 16> factoryPresets { {
    //  name               category    Tone  Detune Release Level Chorus Attack
    { "Init",            "Init",    { 0.50f, 0.50f, 0.50f, 0.70f, 0.48f, 0.25f }, "Every knob at its default: the place to start a sound of your own." },
    { "Warm Pad",        "Pad",     { 0.42f, 0.55f, 0.72f, 0.68f, 0.60f, 0.70f }, "A slow swell with a long release and a gentle chorus." },
    { "Glass Pad",       "Pad",     { 0.72f, 0.35f, 0.80f, 0.62f, 0.76f, 0.62f }, "Bright and airy, shimmering across the stereo field." },
    { "Dark Drone",      "Pad",     { 0.16f, 0.72f, 0.92f, 0.72f, 0.40f, 0.86f }, "A closed filter blooming slowly, with a long tail." },
    { "String Section",  "Strings", { 0.56f, 0.62f, 0.60f, 0.66f, 0.70f, 0.46f }, "Ensemble strings with a bowed attack." },
    { "Slow Strings",    "Strings", { 0.46f, 0.58f, 0.76f, 0.64f, 0.62f, 0.78f }, "Soft strings that fade in and linger." },
    { "Brass Stab",      "Brass",   { 0.68f, 0.40f, 0.26f, 0.74f, 0.30f, 0.06f }, "A bright, punchy section hit with a short release." },
    { "Soft Horns",      "Brass",   { 0.50f, 0.44f, 0.40f, 0.70f, 0.36f, 0.22f }, "Mellow horns for held chords." },
    { "Electric Keys",   "Keys",    { 0.58f, 0.30f, 0.44f, 0.70f, 0.42f, 0.00f }, "An instant attack and a round body, for comping." },
    { "Organ Chords",    "Keys",    { 0.62f, 0.20f, 0.14f, 0.66f, 0.56f, 0.02f }, "Organ-like chords that stop when the keys lift." },
    { "Bell Pluck",      "Pluck",   { 0.82f, 0.24f, 0.38f, 0.68f, 0.50f, 0.00f }, "A bright pluck that rings out like a bell." },
    { "Muted Pluck",     "Pluck",   { 0.30f, 0.30f, 0.22f, 0.74f, 0.20f, 0.00f }, "A short, dark pluck for arpeggios." },
    { "Sub Bass",        "Bass",    { 0.20f, 0.10f, 0.18f, 0.80f, 0.00f, 0.00f }, "A round low end with no chorus." },
    { "Saw Bass",        "Bass",    { 0.48f, 0.36f, 0.20f, 0.76f, 0.10f, 0.00f }, "A buzzing bass that cuts through a mix." },
    { "Solo Lead",       "Lead",    { 0.74f, 0.28f, 0.30f, 0.72f, 0.26f, 0.04f }, "A focused lead for melodies." },
    { "Wide Chorus",     "FX",      { 0.60f, 0.86f, 0.66f, 0.64f, 1.00f, 0.34f }, "The chorus at full depth, spread wide." },
} };
// clang-format on

// The preset of that name, letter case ignored.
std::optional<FactoryPreset> findFactoryPreset(std::string_view name);

namespace detail
{
    // Folds ASCII letters only and ignores the locale, which lets it run in constant expressions.
    constexpr char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

    constexpr bool sameIgnoringCase(std::string_view a, std::string_view b)
    {
        // Must come before the loop, which indexes b by the length of a.
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (lowerCase(a[i]) != lowerCase(b[i]))
                return false;
        return true;
    }

    // The match is exact, letter case included: "pad" is not a category.
    constexpr bool isCategory(std::string_view category)
    {
        for (const auto& known : categories)
            if (known == category)
                return true;
        return false;
    }

    constexpr bool presetsAreWellFormed()
    {
        for (std::size_t i = 0; i < factoryPresets.size(); ++i)
        {
            const auto& preset = factoryPresets[i];
            if (preset.name.empty() || preset.name.size() > maxNameLength || ! isCategory(preset.category) || preset.description.empty())
                return false;
            // Written as a negated range so that a NaN, for which both comparisons are false, is
            // refused as well.
            for (const auto value : preset.values)
                if (! (value >= 0.0f && value <= 1.0f))
                    return false;
            // Looking at earlier rows only still covers each pair once: row 2 is compared with
            // rows 0 and 1.
            for (std::size_t j = 0; j < i; ++j)
                if (sameIgnoringCase(factoryPresets[j].name, preset.name))
                    return false;
        }
        return true;
    }

    constexpr bool initIsTheDefaults()
    {
        // The comparison is exact, so a default changed in parameterTable must be changed to the
        // same float in the first row too.
        for (std::size_t k = 0; k < parameterTable.size(); ++k)
            if (factoryPresets[0].values[k] != parameterTable[k].defaultValue)
                return false;
        return factoryPresets[0].name == "Init";
    }
} // namespace detail

static_assert(detail::presetsAreWellFormed(),
              "each preset has a name of at most 24 characters unique in any letter case, a known category and values in 0..1");
static_assert(detail::initIsTheDefaults(), "the first preset, Init, holds the parameters' defaults");

} // namespace quillwave::presets
