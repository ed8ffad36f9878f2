#pragma once

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quillwave::fuzzing
{

// Ends the run when a property of the fuzzed code does not hold, saying which: libFuzzer keeps
// the input that broke it.
inline void check(bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf(stderr, "fuzz target: %s\n", what);
        std::abort();
    }
}

// A value a parameter can take: 0..1, on its grid of thousandths.
inline bool onTheGrid(float value)
{
    return value >= 0.0f && value <= 1.0f && std::abs(value * 1000.0f - std::round(value * 1000.0f)) < 1.0e-3f;
}

// JUCE's message manager for the whole run. It is never shut down: libFuzzer ends the process
// with exit(), after JUCE's own static objects are gone, and shutting down then frees them twice.
inline void startJuce()
{
    static const auto* const initialiser = new juce::ScopedJuceInitialiser_GUI();
    static_cast<void>(initialiser);
}

} // namespace quillwave::fuzzing
