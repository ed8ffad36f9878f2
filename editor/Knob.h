#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quillwave
{

// A rotary knob for a percentage parameter that keyboard and screen-reader users can reach. It
// takes the keyboard focus (Tab moves from knob to knob); the arrow keys step it by one shown
// percent, Page Up and Page Down by ten, Home and End go to the ends, each as one gesture for
// the host. Screen readers get its title, its value text as shown and its hint (the tooltip),
// and step it by one percent too. Return opens its value box for typing, with the text selected;
// there Return confirms and Escape cancels, as when a click opened it, and the focus comes back
// to the knob. A focus ring is drawn only once the keyboard is in use: Tab brought the focus or a
// key turned the knob. A click, or the window becoming active, which focuses the first knob,
// leaves the panel as it was.
class Knob final : public juce::Slider, private juce::Label::Listener
{
public:
    // What a look-and-feel draws for a knob beyond the slider itself.
    struct LookMethods
    {
        virtual ~LookMethods() = default;
        virtual void drawKnobFocusRing(juce::Graphics& g, juce::Rectangle<int> rotaryArea) = 0;
    };

    Knob();

    bool showsFocusRing() const noexcept { return focusRingShown; }

    bool keyPressed(const juce::KeyPress& key) override;

private:
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Sets the value to a whole number of percent (clamped to 0..100) as one host gesture.
    void stepToPercent(int percent);
    void showFocusRing(bool shouldShow);
    void typeValueFromKeyboard();

    void labelTextChanged(juce::Label*) override {}
    void editorHidden(juce::Label*, juce::TextEditor&) override;

    bool focusRingShown = false;
    bool typingFromKeyboard = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Knob)
};

} // namespace quillwave
