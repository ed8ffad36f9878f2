/*
 * Draws a knob's dial and its focus ring from one shared geometry: Dial turns the rotary area into
 * a centre and a ring radius, and both drawing methods start from it, so the focus ring stays
 * concentric with the arcs. The dial is painted from back to front, so the order of its layers
 * matters.
 */
#include "PanelLook.h"

#include "Palette.h"

#include <cmath>

namespace quillwave
{
namespace
{
    // Outside the arcs' outer edge (the ring radius plus half their width) with a gap, and
    // still inside the panel's 89-pixel-high rotary areas.
    constexpr float focusRingGap = 5.0f;
    constexpr float focusRingThickness = 2.0f;

    // The circle the arcs run on: centred in the area, following its shorter side.
    struct Dial
    {
        float cx, cy, ringRadius;

        explicit Dial(juce::Rectangle<int> area)
            : cx(static_cast<float>(area.getX()) + static_cast<float>(area.getWidth()) * 0.5f),
              cy(static_cast<float>(area.getY()) + static_cast<float>(area.getHeight()) * 0.5f),
              ringRadius(static_cast<float>(juce::jmin(area.getWidth(), area.getHeight())) * 0.43f)
        {
        }
    };

    void drawArc(juce::Graphics& g, float cx, float cy, float radius, float from, float to, juce::Colour colour)
    {
        // At the lowest position both angles are equal and no value arc is drawn; the negated test
        // turns away NaN angles too.
        if (! (from < to))
            return;

        juce::Path arc;
        arc.addCentredArc(cx, cy, radius, radius, 0.0f, from, to, true);
        g.setColour(colour);
        g.strokePath(arc, juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
} // namespace

PanelLook::~PanelLook() = default;

void PanelLook::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                                 float rotaryEndAngle, juce::Slider& slider)
{
    const auto [cx, cy, ringRadius] = Dial({ x, y, width, height });
    // Angles run clockwise from the top: with 1.2 pi and 2.8 pi as the ends, a position of 0.5
    // gives 2 pi, straight up.
    const float valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    drawArc(g, cx, cy, ringRadius, rotaryStartAngle, rotaryEndAngle, palette::track);
    drawArc(g, cx, cy, ringRadius, rotaryStartAngle, valueAngle, slider.findColour(juce::Slider::rotarySliderFillColourId, false));

    const float knobRadius = ringRadius - 7.0f;

    if (knobRadius <= 0.0f)
        return;

    const juce::Rectangle<float> knob { cx - knobRadius, cy - knobRadius, 2.0f * knobRadius, 2.0f * knobRadius };

    g.setColour(palette::knobShadow.withAlpha(0.22f));
    g.fillEllipse(knob.translated(0.0f, 3.0f));

    g.setGradientFill(juce::ColourGradient(palette::knobBodyTop, cx, knob.getY(), palette::knobBodyBottom, cx, knob.getBottom(), false));
    g.fillEllipse(knob);

    g.setColour(palette::knobRim);
    g.drawEllipse(knob.reduced(3.0f), 1.0f);

    const float s = std::sin(valueAngle);
    const float c = std::cos(valueAngle);
    g.setColour(palette::pointer);
    // Screen y grows downwards, hence minus the cosine: at angle 0 the pointer runs straight up,
    // from 46 to 81 percent of the body's radius.
    g.drawLine(cx + 0.46f * knobRadius * s, cy - 0.46f * knobRadius * c, cx + 0.81f * knobRadius * s, cy - 0.81f * knobRadius * c, 3.0f);
}

void PanelLook::drawKnobFocusRing(juce::Graphics& g, juce::Rectangle<int> rotaryArea)
{
    const Dial dial(rotaryArea);
    // For an area 89 pixels high and wider than that, the radius is 38.27 + 5 = 43.27; with half
    // the thickness it reaches 44.27, just inside the half height of 44.5.
    const float radius = dial.ringRadius + focusRingGap;

    g.setColour(palette::focusRing);
    g.drawEllipse(dial.cx - radius, dial.cy - radius, 2.0f * radius, 2.0f * radius, focusRingThickness);
}

} // namespace quillwave
