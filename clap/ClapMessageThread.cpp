// In a file of its own: the message thread needs JUCE's X11 declarations, whose macros no other
// file should see.
#include "ClapMessageThread.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
    #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
    #include <juce_gui_basics/juce_gui_basics.h>

    #include "juce_audio_plugin_client/utility/juce_LinuxMessageThread.h"
#endif

namespace quillwave::clap
{

#if JUCE_LINUX || JUCE_BSD
struct ClapMessageThread::Shared
{
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

ClapMessageThread::ClapMessageThread() : shared(std::make_unique<Shared>()) {}
#else
struct ClapMessageThread::Shared
{
};

ClapMessageThread::ClapMessageThread() = default;
#endif

ClapMessageThread::~ClapMessageThread() = default;

} // namespace quillwave::clap
