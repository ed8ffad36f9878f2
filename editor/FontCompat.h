#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quillwave
{

// The panel's one way to make a font: the default typeface at a height and a style
// (juce::Font::plain or juce::Font::bold). JUCE 8 builds fonts from juce::FontOptions, which
// JUCE 7.0.5 does not have; moving to JUCE 8 changes this function only.
inline juce::Font panelFont(float height, int style)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(height, style));
#else
    return juce::Font(height, style);
#endif
}

} // namespace quillwave
