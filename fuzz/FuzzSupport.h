#pragma once

#include <juce_events/juce_events.h>

namespace quillwave::fuzzing
{

// JUCE's message manager for the whole run. It is never shut down: libFuzzer ends the process
// with exit(), after JUCE's own static objects are gone, and shutting down then frees them twice.
inline void startJuce()
{
    static const auto* const initialiser = new juce::ScopedJuceInitialiser_GUI();
    static_cast<void>(initialiser);
}

} // namespace quillwave::fuzzing
