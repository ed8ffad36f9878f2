#pragma once

#include "AudioSession.h"
#include "AudioStatusLabel.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace quillwave::standalone
{

// JUCE's audio and MIDI settings, under a line saying what plays now. Closing only hides it;
// its owner deletes it before the audio session goes.
class SettingsWindow final : public juce::DialogWindow
{
public:
    static constexpr const char* title = "Audio/MIDI Settings";

    explicit SettingsWindow(AudioSession& audio);

    void closeButtonPressed() override;

private:
    class Content final : public juce::Component
    {
    public:
        explicit Content(AudioSession& audio);
        void resized() override;

    private:
        AudioStatusLabel status;
        juce::AudioDeviceSelectorComponent selector;
    };
};

} // namespace quillwave::standalone
