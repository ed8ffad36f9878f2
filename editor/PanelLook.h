#pragma once

#include "Knob.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillwave
{

// The knobs' look: a track arc over the whole travel, a value arc in the slider's rotary fill
// colour, and a shadowed gradient knob with a rim and a pointer; a ring around it all while a
// knob shows the keyboard focus. Everything else a slider draws stays as LookAndFeel_V4 draws it.
class PanelLook final : public juce::LookAndFeel_V4, public Knob::LookMethods
{
public:
    PanelLook() = default;
    ~PanelLook() override;

    // Areas whose shorter side is under about 17 px leave no room for the knob body
    // (its radius would be negative): those draw the two arcs only.
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                          float rotaryEndAngle, juce::Slider& slider) override;

    void drawKnobFocusRing(juce::Graphics& g, juce::Rectangle<int> rotaryArea) override;
};

} // namespace quillwave
