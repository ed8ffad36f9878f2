#pragma once

#include "MainComponent.h"

namespace quillwave::standalone
{

// The app's one window, titled with the product name, the size of its content. Closing it quits.
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow(const juce::String& title, std::unique_ptr<MainComponent> content);

    void closeButtonPressed() override;
};

} // namespace quillwave::standalone
