/*
 * Wraps the content in a fixed-size native window, passing focus to the panel and the close button
 * to the application's quit request.
 */
#include "MainWindow.h"

namespace quillwave::standalone
{

MainWindow::MainWindow(const juce::String& title, std::unique_ptr<MainComponent> contentToShow)
    : juce::DocumentWindow(title, juce::Colours::black, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      mainComponent(*contentToShow)
{
    setUsingNativeTitleBar(true);
    setResizable(false, false);
    // The window now owns the content, so the `mainComponent` reference bound before this release
    // stays valid.
    setContentOwned(contentToShow.release(), true);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
}

void MainWindow::focusGained(FocusChangeType) { mainComponent.focusPanel(); }

void MainWindow::closeButtonPressed() { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

} // namespace quillwave::standalone
