#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace quillwave::standalone
{

// JUCE's on-screen keyboard, drawing a key that goes down or up when its state says so rather
// than on a look twenty times a second, changed or not, for as long as the window is open. Its
// state is played only on the message thread (by the mouse and the computer keyboard), so the
// state's notices may ask for the look from there.
class OnScreenKeyboard final : public juce::MidiKeyboardComponent
{
public:
    OnScreenKeyboard(juce::MidiKeyboardState& state, Orientation orientation);
    ~OnScreenKeyboard() override;

private:
    struct StateNotices final : juce::MidiKeyboardState::Listener, juce::AsyncUpdater
    {
        explicit StateNotices(juce::Timer& look) : keyboardLook(look) {}

        void handleNoteOn(juce::MidiKeyboardState*, int, int, float) override { triggerAsyncUpdate(); }
        void handleNoteOff(juce::MidiKeyboardState*, int, int, float) override { triggerAsyncUpdate(); }
        void handleAsyncUpdate() override { keyboardLook.timerCallback(); }

        juce::Timer& keyboardLook;
    };

    // The keyboard's look at its state is the callback of a private base, which only a C-style
    // cast reaches.
    juce::Timer& look() { return (juce::Timer&) *this; }

    juce::MidiKeyboardState& keyboardState;
    StateNotices notices { look() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OnScreenKeyboard)
};

} // namespace quillwave::standalone
