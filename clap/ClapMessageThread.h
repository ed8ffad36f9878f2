#pragma once

#include <memory>

namespace quillwave::clap
{

// JUCE's message thread on Linux, the one the VST3 and LV2 run (sleeping until there is work),
// shared by the instances alive; elsewhere nothing: the host's own thread takes JUCE's messages.
class ClapMessageThread final
{
public:
    ClapMessageThread();
    ~ClapMessageThread();

    ClapMessageThread(const ClapMessageThread&) = delete;
    ClapMessageThread& operator=(const ClapMessageThread&) = delete;

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

} // namespace quillwave::clap
