#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillwave::standalone
{

// Keeps the keyboard focus inside the plug-in's panel for keyboard-only players: JUCE ignores
// Tab and the knobs' keys while nothing inside the window holds the focus, which is how a window
// opens or comes back. `restore` focuses the knob that had the focus last, else the first in
// the panel's order; without drawing a focus ring, which shows after the first key.
class PanelFocus final : private juce::FocusChangeListener
{
public:
    explicit PanelFocus(juce::Component& panel);
    ~PanelFocus() override;

    void restore();

private:
    void globalFocusChanged(juce::Component* focused) override;

    juce::Component& panel;
    juce::Component::SafePointer<juce::Component> lastFocused;

    JUCE_DECLARE_NON_COPYABLE(PanelFocus)
};

} // namespace quillwave::standalone
