/*
 * Watches focus changes across the desktop, remembers the last component in the panel that Tab can
 * reach, and gives the focus back to it on request.
 */
#include "PanelFocus.h"

#include <algorithm>

namespace quillwave::standalone
{

PanelFocus::PanelFocus(juce::Component& p) : panel(p) { juce::Desktop::getInstance().addFocusChangeListener(this); }

PanelFocus::~PanelFocus() { juce::Desktop::getInstance().removeFocusChangeListener(this); }

void PanelFocus::restore()
{
    auto* target = lastFocused.getComponent();
    // A deleted component reads as null through the SafePointer, and a hidden one cannot take the
    // focus; either way the panel's default is used.
    if (target == nullptr || ! target->isShowing())
        target = panel.createFocusTraverser()->getDefaultComponent(&panel);

    if (target != nullptr && ! target->hasKeyboardFocus(false))
        target->grabKeyboardFocus();
}

void PanelFocus::globalFocusChanged(juce::Component* focused)
{
    // Only what Tab reaches: not the value box a click opened for typing.
    if (focused != nullptr && panel.isParentOf(focused))
    {
        const auto reachable = panel.createFocusTraverser()->getAllComponents(&panel);
        if (std::find(reachable.begin(), reachable.end(), focused) != reachable.end())
            lastFocused = focused;
    }
}

} // namespace quillwave::standalone
