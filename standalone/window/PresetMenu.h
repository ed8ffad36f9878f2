#pragma once

#include "PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace quillwave::standalone
{

// The footer's presets: a menu of the factory presets by category and the user's own (read
// afresh each time it opens, so that a preset a host saved meanwhile is there), and a button that
// saves the knobs as a preset of the user's. The menu remembers the last preset chosen. From the
// keyboard: Tab reaches both; Ctrl+P opens the menu and Ctrl+S saves (the letters alone play
// notes); in the menu, the arrow keys and Return choose.
class PresetMenu final : public juce::Component
{
public:
    // Where the settings keep the last preset chosen: "factory:<name>" or "user:<name>".
    static constexpr const char* lastPresetKey = "lastPreset";

    PresetMenu(juce::AudioProcessor& processor, juce::PropertySet& settings, PresetLibrary library);
    ~PresetMenu() override;

    void resized() override;

    void openMenu();
    void askForANameAndSave();

private:
    // A menu that reads the presets again just before it opens.
    struct Menu final : juce::ComboBox
    {
        explicit Menu(PresetMenu& owner) : juce::ComboBox("Presets"), menu(owner) {}
        void showPopup() override;
        PresetMenu& menu;
    };

    void refresh();
    void choose(int index);
    void save(const juce::String& name);
    juce::String keyOf(const PresetEntry& entry) const;

    juce::AudioProcessor& processor;
    juce::PropertySet& settings;
    PresetLibrary library;
    std::vector<PresetEntry> entries; // the menu's items, item ID = index + 1
    Menu menu { *this };
    juce::TextButton saveButton { "Save Preset..." };
    std::unique_ptr<juce::AlertWindow> nameDialog;

    JUCE_DECLARE_NON_COPYABLE(PresetMenu)
};

} // namespace quillwave::standalone
