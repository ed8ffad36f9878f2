#pragma once

#include <juce_core/juce_core.h>

namespace quillwave
{

// The number at the start of a text, read exactly as juce::String::getDoubleValue reads it
// (white space skipped, at most 18 significant digits kept, "nan" and "inf" understood,
// anything after the number ignored, 0 when there is none), but defined for every text:
// JUCE's reader overflows an int on an exponent with many digits, which is undefined
// behaviour. Here a number too large for a double reads as plus or minus HUGE_VAL, one too
// small as zero. Used for every number that comes from outside: saved states and typed text.
double readNumber(const juce::String& text);

// Whether juce::String::getDoubleValue reads the number at the start of the text without
// overflowing its int exponent: for texts that JUCE itself reads, such as a device set-up's
// sample rate in the app's settings, where readNumber cannot stand in.
bool juceReadsNumberSafely(const juce::String& text);

// The whole percentage a value shows as, e.g. 48 for 0.48. Halves go to the even neighbour.
int wholePercent(float value);

// The value as a whole percentage, e.g. "48%".
juce::String formatPercent(float value, int maximumStringLength);

// The number at the start of the text, as a fraction of 100; 0 when there is none. The
// parameter clamps and snaps the result.
float parsePercent(const juce::String& text);

} // namespace quillwave
