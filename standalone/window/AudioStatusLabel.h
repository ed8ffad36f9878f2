#pragma once

#include "AudioSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillwave::standalone
{

// A line that always says what plays the sound: the device, or that there is none.
class AudioStatusLabel final : public juce::Label, private juce::ChangeListener
{
public:
    explicit AudioStatusLabel(AudioSession& audio);
    ~AudioStatusLabel() override;

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    AudioSession& audio;
};

} // namespace quillwave::standalone
