/*
 * Fills a menu from the preset library, loads what is chosen into the processor and saves the
 * knobs under a typed name. The stored key of the last preset ties these together: a successful
 * load or save writes it, and `refresh` selects the matching entry. A failed load leaves the key
 * alone, so the next `refresh` returns the menu to the earlier choice.
 */
#include "PresetMenu.h"

namespace quillwave::standalone
{

PresetMenu::PresetMenu(juce::AudioProcessor& processorToUse, juce::PropertySet& settingsToUse, PresetLibrary libraryToUse)
    : processor(processorToUse), settings(settingsToUse), library(std::move(libraryToUse))
{
    menu.setTextWhenNothingSelected("No preset");
    menu.setTooltip("Presets (Ctrl+P)");
    menu.setTitle("Presets");
    // With nothing selected the ID is 0, which becomes index -1 and is turned away by `choose`.
    menu.onChange = [this] { choose(menu.getSelectedId() - 1); };
    addAndMakeVisible(menu);

    saveButton.setTooltip("Save the knobs as a preset of your own (Ctrl+S)");
    saveButton.onClick = [this] { askForANameAndSave(); };
    addAndMakeVisible(saveButton);

    refresh();
}

PresetMenu::~PresetMenu() = default;

void PresetMenu::resized()
{
    auto area = getLocalBounds();
    saveButton.setBounds(area.removeFromRight(120));
    area.removeFromRight(8);
    menu.setBounds(area);
}

void PresetMenu::openMenu()
{
    menu.grabKeyboardFocus();
    menu.showPopup();
}

void PresetMenu::Menu::showPopup()
{
    menu.refresh();
    juce::ComboBox::showPopup();
}

juce::String PresetMenu::keyOf(const PresetEntry& entry) const { return (entry.isFactory() ? "factory:" : "user:") + entry.name; }

// Rebuilds the menu without notifications: selecting the last preset with one would run `choose`
// and load it again over the knobs as they are now.
void PresetMenu::refresh()
{
    entries = library.list();
    menu.clear(juce::dontSendNotification);

    const auto last = settings.getValue(lastPresetKey);
    juce::String heading;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        const auto section = entry.isFactory() ? entry.category : juce::String("Your presets");
        // A heading is added whenever the section changes from one entry to the next, so the
        // entries of a section must be adjacent in the list or its heading appears twice.
        if (section != heading)
        {
            menu.addSectionHeading(section);
            heading = section;
        }

        // A ComboBox keeps ID 0 for "nothing selected", so the entry at index 0 gets ID 1.
        const auto id = int(i) + 1;
        menu.addItem(entry.isDamaged() ? entry.name + " (damaged: " + entry.problem + ")" : entry.name, id);
        menu.setItemEnabled(id, ! entry.isDamaged());
        if (keyOf(entry) == last && ! entry.isDamaged())
            menu.setSelectedId(id, juce::dontSendNotification);
    }
}

void PresetMenu::choose(int index)
{
    if (index < 0 || index >= int(entries.size()))
        return;

    const auto entry = entries[std::size_t(index)];
    juce::String problem;
    if (! library.load(entry, processor, problem))
    {
        juce::Logger::writeToLog("Quillwave: the preset " + entry.name + " cannot be loaded: " + problem);
        refresh(); // back to the last preset that loaded; the file is shown as it is now
        return;
    }
    settings.setValue(lastPresetKey, keyOf(entry));
}

void PresetMenu::askForANameAndSave()
{
    nameDialog = std::make_unique<juce::AlertWindow>("Save Preset", "The preset's name:", juce::MessageBoxIconType::NoIcon, this);
    // The selected user preset's name is offered for saving again; a factory preset, or no
    // selection (-1), gives an empty field.
    const auto selected = menu.getSelectedId() - 1;
    nameDialog->addTextEditor("name",
                              selected >= 0 && ! entries[std::size_t(selected)].isFactory() ? entries[std::size_t(selected)].name : "");
    nameDialog->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    nameDialog->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // The last argument is false because `nameDialog` owns the window; letting JUCE delete it on
    // dismissal as well would delete it twice.
    nameDialog->enterModalState(true,
                                juce::ModalCallbackFunction::create(
                                    [this](int button)
                                    {
                                        // The text is copied out before the dialog that holds it
                                        // is destroyed.
                                        const auto name = nameDialog->getTextEditorContents("name");
                                        nameDialog = nullptr;
                                        if (button == 1)
                                            save(name);
                                    }),
                                false);
    if (auto* editor = nameDialog->getTextEditor("name"))
        editor->grabKeyboardFocus(); // the name is typed at once
}

void PresetMenu::save(const juce::String& name)
{
    const auto result = library.save(processor, name);
    if (result.failed())
    {
        juce::Logger::writeToLog("Quillwave: the preset was not saved: " + result.getErrorMessage());
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Save Preset",
                                               "The preset was not saved: " + result.getErrorMessage());
        return;
    }

    // The key has the form `keyOf` gives a user preset, and it is stored before `refresh` so that
    // the new preset comes up selected.
    settings.setValue(lastPresetKey, "user:" + PresetLibrary::savedName(name));
    refresh();
}

} // namespace quillwave::standalone
