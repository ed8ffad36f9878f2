#pragma once

#include "Knob.h"
#include "PanelLook.h"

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
    static constexpr int numKnobs = 6;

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

// Knob order, left to right, and what each shows; the parameter rows are indices into the
// parameter table.
inline constexpr std::array<const char*, Panel::numKnobs> knobCaptions { "TONE", "DETUNE", "ATTACK", "RELEASE", "CHORUS DEPTH", "LEVEL" };
inline constexpr std::array<const char*, Panel::numKnobs> knobHints { "DARK / BRIGHT", "TIGHT / LOOSE", "QUICK / SOFT",
                                                                      "SHORT / LONG",  "DRY / WIDE",    "OUTPUT" };
inline constexpr std::array<std::size_t, Panel::numKnobs> knobParameterRows { 0, 1, 5, 2, 4, 3 };

} // namespace quillwave
