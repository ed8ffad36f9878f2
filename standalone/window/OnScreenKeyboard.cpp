/*
 * Swaps the base keyboard's polling timer for redraws prompted by notes in its MIDI state.
 */
#include "OnScreenKeyboard.h"

namespace quillwave::standalone
{

OnScreenKeyboard::OnScreenKeyboard(juce::MidiKeyboardState& state, Orientation orientation)
    : juce::MidiKeyboardComponent(state, orientation), keyboardState(state)
{
    look().stopTimer();
    keyboardState.addListener(&notices);
}

OnScreenKeyboard::~OnScreenKeyboard()
{
    // Unhooked first: a notice arriving after the cancel could queue another update.
    keyboardState.removeListener(&notices);
    notices.cancelPendingUpdate();
}

} // namespace quillwave::standalone
