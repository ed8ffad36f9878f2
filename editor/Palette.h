#pragma once

// Every colour of the plug-in window (32-bit ARGB), for the panel and the knob look alike.
#include <juce_graphics/juce_graphics.h>

namespace quillwave::palette
{

// The panel's artwork.
inline const juce::Colour background { 0xff213d32 }; // dark green
inline const juce::Colour accent { 0xff9ebe91 };
inline const juce::Colour cream { 0xfff2ead4 };
inline const juce::Colour paleGreen { 0xffcae0bc };
inline const juce::Colour lighterColumn { 0xffcfe0c1 };

// The knobs' value arcs; Chorus Depth's has a colour of its own.
inline const juce::Colour valueArc { 0xff466b50 };
inline const juce::Colour chorusValueArc { 0xff2d8060 };

// The value boxes under the knobs.
inline const juce::Colour valueText { 0xff19372b };
inline const juce::Colour valueBackground { 0xfff8f0dc };
inline const juce::Colour valueOutline { 0xffa9b29a };
inline const juce::Colour valueHighlight { 0xffbdd4b6 };

// The knob look.
inline const juce::Colour track { 0xffaab5a1 };
inline const juce::Colour knobShadow { 0xff142d26 };
inline const juce::Colour knobBodyTop { 0xff456956 };
inline const juce::Colour knobBodyBottom { 0xff1c352c };
inline const juce::Colour knobRim { 0xff719078 };
inline const juce::Colour pointer { 0xfffff3d4 };
inline const juce::Colour focusRing = background;

} // namespace quillwave::palette
