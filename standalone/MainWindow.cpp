/*
 * Sets up the window around its content and turns the close button into a request to quit.
 */
#include "MainWindow.h"

namespace quillwave::standalone
{

MainWindow::MainWindow(const juce::String& title, std::unique_ptr<MainComponent> content)
    : juce::DocumentWindow(title, juce::Colours::black, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar(true);
    setResizable(false, false);
    // Takes ownership and sizes the window to the content, so it must precede the centring, which
    // reads that size.
    setContentOwned(content.release(), true);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
    getContentComponent()->grabKeyboardFocus();
}

void MainWindow::closeButtonPressed() { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

} // namespace quillwave::standalone
