#pragma once

#include "Knob.h"
#include "PanelLook.h"
#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace quillwave
{

// The plug-in window: fixed 876 x 310 artwork with six knobs bound to the parameters. Tab
// cycles through the knobs, left to right, inside the window.
class Panel final : public juce::AudioProcessorEditor
{
public:
    static constexpr int numKnobs = int(parameterTable.size()); // a knob for each parameter

    Panel(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters);
    ~Panel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    // Declaration order matters: attachments go before the sliders they use, and the sliders
    // let go of the look before it goes.
    PanelLook look;
    std::array<Knob, numKnobs> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numKnobs> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Panel)
};

struct KnobSpec
{
    float EngineParams::*parameter; // the parameter it turns, by the engine value it drives
    const char* caption;
    const char* hint;

    const ParameterSpec& row() const { return parameterFor(parameter); }
};

// The knobs, left to right, and what each shows.
inline constexpr std::array<KnobSpec, Panel::numKnobs> knobTable { {
    { &EngineParams::tone, "TONE", "DARK / BRIGHT" },
    { &EngineParams::detune, "DETUNE", "TIGHT / LOOSE" },
    { &EngineParams::attack, "ATTACK", "QUICK / SOFT" },
    { &EngineParams::release, "RELEASE", "SHORT / LONG" },
    { &EngineParams::chorusDepth, "CHORUS DEPTH", "DRY / WIDE" },
    { &EngineParams::level, "LEVEL", "OUTPUT" },
} };

// Every parameter has exactly one knob: a knob missing or doubled does not compile.
constexpr bool knobTableNamesEachParameterOnce()
{
    for (const auto& row : parameterTable)
    {
        int knobs = 0;
        for (const auto& knob : knobTable)
            knobs += knob.parameter == row.engineValue ? 1 : 0;
        if (knobs != 1)
            return false;
    }
    return true;
}

static_assert(knobTableNamesEachParameterOnce(), "knobTable must name every parameter exactly once");

// The chorus knob stands out: its arc has a colour of its own, on a lighter column.
inline constexpr auto highlightedKnobParameter = &EngineParams::chorusDepth;

} // namespace quillwave
