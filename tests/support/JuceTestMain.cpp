#include "VirtualDisplay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Parameter listeners, editors and timers need JUCE's message manager, owned by this thread.
// No display first: JUCE would connect to the one DISPLAY names, or to :0 without it. Tests
// that show windows start a private one (PrivateDisplay.h).
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    quillwave::render::useNoDisplay();
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
