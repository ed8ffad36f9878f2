#pragma once

#include "AudioSession.h"
#include "AudioStatusLabel.h"
#include "OnScreenKeyboard.h"
#include "PanelFocus.h"
#include "PresetMenu.h"
#include "SettingsWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace quillwave::standalone
{

// The app's window content: the plug-in's own editor at its own size, an on-screen keyboard
// below it (mouse and computer keyboard), and a footer with the audio status, the presets and
// the settings.
class MainComponent final : public juce::Component
{
public:
    static constexpr int keyboardHeight = 96;
    static constexpr int footerHeight = 36;
    static constexpr int lowestKey = 36;             // C2
    static constexpr int highestKey = 96;            // C7
    static constexpr int computerKeyboardOctave = 5; // "A" plays middle C

    MainComponent(juce::AudioProcessor& processor, AudioSession& audio, juce::PropertySet& settings);
    ~MainComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Typing plays the keyboard wherever the focus is, as long as nothing else takes the key;
    // Ctrl+P opens the preset menu and Ctrl+S saves a preset.
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;

    void showSettings();

    // Gives the keyboard focus back to the panel's knobs (see PanelFocus).
    void focusPanel() { panelFocus.restore(); }

private:
    AudioSession& audio;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    OnScreenKeyboard keyboard;
    AudioStatusLabel status;
    PresetMenu presets;
    juce::TextButton settingsButton { "Audio/MIDI Settings..." };
    PanelFocus panelFocus { *editor };
    std::unique_ptr<SettingsWindow> settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};

} // namespace quillwave::standalone
