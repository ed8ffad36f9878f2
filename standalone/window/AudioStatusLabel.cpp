/*
 * Keeps a label's text in step with the audio devices by listening for their changes.
 */
#include "AudioStatusLabel.h"

namespace quillwave::standalone
{

AudioStatusLabel::AudioStatusLabel(AudioSession& session) : audio(session)
{
    audio.devices().addChangeListener(this);
    // Fills in the first text, since a broadcast comes only with a change.
    changeListenerCallback(nullptr);
}

AudioStatusLabel::~AudioStatusLabel() { audio.devices().removeChangeListener(this); }

void AudioStatusLabel::changeListenerCallback(juce::ChangeBroadcaster*) { setText(audio.describe(), juce::dontSendNotification); }

} // namespace quillwave::standalone
