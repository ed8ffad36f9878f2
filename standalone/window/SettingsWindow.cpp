/*
 * Shows a status line above JUCE's device selector in a dialog of fixed size. The content sets its
 * own size, the window takes it over, and the close button hides the window without destroying it,
 * so it can be shown again.
 */
#include "SettingsWindow.h"

namespace quillwave::standalone
{
namespace
{
    constexpr int width = 520;
    constexpr int statusHeight = 44;
    constexpr int selectorHeight = 420;
} // namespace

// The selector's numbers are the least and most channels: no inputs, and exactly two outputs.
SettingsWindow::Content::Content(AudioSession& audio)
    : status(audio), selector(audio.devices(), 0, 0, 2, 2, /*showMidiInputOptions*/ true, /*showMidiOutputSelector*/ false,
                              /*showChannelsAsStereoPairs*/ true, /*hideAdvancedOptionsWithButton*/ false)
{
    status.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(status);
    addAndMakeVisible(selector);
    setSize(width, statusHeight + selectorHeight);
}

void SettingsWindow::Content::resized()
{
    auto area = getLocalBounds();
    status.setBounds(area.removeFromTop(statusHeight).reduced(12, 6));
    selector.setBounds(area);
}

SettingsWindow::SettingsWindow(AudioSession& audio)
    : juce::DialogWindow(title, juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId), true)
{
    setUsingNativeTitleBar(true);
    // `true` fits the window to the content's size, 520 by 464.
    setContentOwned(new Content(audio), true);
    setResizable(false, false);
}

void SettingsWindow::closeButtonPressed() { setVisible(false); }

} // namespace quillwave::standalone
