/*
 * Builds the window's content from the processor's editor, an on-screen keyboard and a footer, and
 * decides where key presses go. The constructor derives the content's size from the editor, and
 * `resized` stacks the three parts from the top down. Key presses are tried against the two preset
 * shortcuts first and then handed to the on-screen keyboard. The keyboard, the status label and
 * the settings window share one audio session, which must outlive this component.
 */
#include "MainComponent.h"

#include "Palette.h"

namespace quillwave::standalone
{
namespace
{
    struct ColourSetting
    {
        int id;
        juce::Colour colour;
    };

    const ColourSetting keyboardColours[] {
        { juce::MidiKeyboardComponent::whiteNoteColourId, palette::cream },
        { juce::MidiKeyboardComponent::blackNoteColourId, palette::background },
        { juce::MidiKeyboardComponent::keySeparatorLineColourId, palette::background.withAlpha(0.5f) },
        { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, palette::valueArc.withAlpha(0.25f) },
        { juce::MidiKeyboardComponent::keyDownOverlayColourId, palette::valueArc.withAlpha(0.8f) },
        { juce::MidiKeyboardComponent::shadowColourId, palette::background.withAlpha(0.4f) },
    };

    // Counts both ends: from 36 to 96 there are five octaves of 7 white keys and the top C, which
    // makes 36.
    int numWhiteKeys(int lowest, int highest)
    {
        int count = 0;
        for (int note = lowest; note <= highest; ++note)
            count += juce::MidiMessage::isMidiNoteBlack(note) ? 0 : 1;
        return count;
    }
} // namespace

// The parameter `settings` hides the member of that name here: the presets get the property set,
// while the member is the settings window, still null. The processor must have an editor, since
// the panel focus and the layout dereference it.
MainComponent::MainComponent(juce::AudioProcessor& processor, AudioSession& session, juce::PropertySet& settings)
    : audio(session), editor(processor.createEditorIfNeeded()), keyboard(audio.keyboard(), juce::MidiKeyboardComponent::horizontalKeyboard),
      status(audio), presets(processor, settings, PresetLibrary(PresetLibrary::defaultUserFolder()))
{
    addAndMakeVisible(*editor);

    keyboard.setAvailableRange(lowestKey, highestKey);
    keyboard.setScrollButtonsVisible(false);
    keyboard.setKeyPressBaseOctave(computerKeyboardOctave);
    keyboard.setOctaveForMiddleC(4); // labels C2 to C7, as most keyboards and DAWs name them
    for (const auto& [id, colour] : keyboardColours)
        keyboard.setColour(id, colour);
    addAndMakeVisible(keyboard);

    status.setColour(juce::Label::textColourId, palette::paleGreen);
    addAndMakeVisible(status);

    addAndMakeVisible(presets);

    settingsButton.onClick = [this] { showSettings(); };
    addAndMakeVisible(settingsButton);

    // Setting the size calls `resized`, so this comes after the children are set up.
    setSize(editor->getWidth(), editor->getHeight() + keyboardHeight + footerHeight);
    setWantsKeyboardFocus(true);
}

MainComponent::~MainComponent()
{
    // The settings window points at the audio session; it goes first.
    settings = nullptr;
}

void MainComponent::paint(juce::Graphics& g) { g.fillAll(palette::background); }

void MainComponent::resized()
{
    auto area = getLocalBounds();
    editor->setTopLeftPosition(0, 0);
    area.removeFromTop(editor->getHeight());

    keyboard.setBounds(area.removeFromTop(keyboardHeight));
    // Black keys lie over the white ones, so the white keys alone share the width: 720 pixels
    // would give 36 keys of 20 each.
    keyboard.setKeyWidth(float(keyboard.getWidth()) / float(numWhiteKeys(lowestKey, highestKey)));
    keyboard.setLowestVisibleKey(lowestKey);

    // The status label gets what the fixed parts leave: the window's width less 544 pixels (16 +
    // 180 + 8 + 340).
    auto footer = area.reduced(8, 4);
    settingsButton.setBounds(footer.removeFromRight(180));
    footer.removeFromRight(8);
    presets.setBounds(footer.removeFromRight(340));
    status.setBounds(footer);
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress('p', juce::ModifierKeys::commandModifier, 0))
        presets.openMenu();
    else if (key == juce::KeyPress('s', juce::ModifierKeys::commandModifier, 0))
        presets.askForANameAndSave();
    else
        return keyboard.keyPressed(key);
    return true;
}

bool MainComponent::keyStateChanged(bool isKeyDown) { return keyboard.keyStateChanged(isKeyDown); }

void MainComponent::showSettings()
{
    // Closing the window only hides it, so it is built and centred once and shown again after
    // that.
    if (settings == nullptr)
    {
        settings = std::make_unique<SettingsWindow>(audio);
        settings->centreAroundComponent(this, settings->getWidth(), settings->getHeight());
    }

    settings->setVisible(true);
    settings->toFront(true);
}

} // namespace quillwave::standalone
