#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Parameter listeners, editors and timers need JUCE's message manager, owned by this thread.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
