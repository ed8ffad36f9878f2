#pragma once

#include "clap/ext/gui.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace quillwave::clap
{

// The processor's editor in a CLAP host's window (X11 on Linux): embedded, at its fixed size
// times the host's scale. The host calls from its main thread while JUCE's messages run on a
// thread of their own, so each call holds JUCE's message lock, as the LV2 UI does.
class ClapEditor final
{
public:
    explicit ClapEditor(juce::AudioProcessor& processor);
    ~ClapEditor();

    ClapEditor(const ClapEditor&) = delete;
    ClapEditor& operator=(const ClapEditor&) = delete;

    static bool supports(const char* api, bool isFloating);

    bool setScale(double scale);
    void size(std::uint32_t& width, std::uint32_t& height) const;
    bool setParent(const clap_window_t& window);
    void setVisible(bool visible);

private:
    class Holder;
    std::unique_ptr<Holder> holder;
};

} // namespace quillwave::clap
