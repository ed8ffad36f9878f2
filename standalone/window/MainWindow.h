#pragma once

#include "MainComponent.h"

namespace quillwave::standalone
{

// The app's one window, titled with the product name, the size of its content. Closing it quits.
// Whenever it has the keyboard focus, one of the panel's knobs (or what the user chose) holds it.
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow(const juce::String& title, std::unique_ptr<MainComponent> contentToShow);

    void closeButtonPressed() override;

private:
    // The window itself takes the focus when it opens, or comes back with nothing inside it
    // focused: the knobs take it over at once, before any key is handled, with no click.
    void focusGained(FocusChangeType cause) override;

    MainComponent& mainComponent;
};

} // namespace quillwave::standalone
