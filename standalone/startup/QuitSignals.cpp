/*
 * Carries quit signals from the handler to the message loop through a pipe. The pipe is shared by
 * the whole process, so only one QuitSignals may exist at a time.
 */
#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quillwave::standalone
{
namespace
{
    constexpr std::array<int, 3> quitSignals { SIGTERM, SIGINT, SIGHUP };

    // A signal handler may do almost nothing: it writes one byte into a pipe that the message
    // loop watches.
    int pipeEnds[2] { -1, -1 };

    void onQuitSignal(int)
    {
        const char byte = 'q';
        [[maybe_unused]] const auto written = write(pipeEnds[1], &byte, 1);
    }
} // namespace

QuitSignals::QuitSignals(std::function<void()> callback) : onSignal(std::move(callback))
{
    // Non-blocking ends keep the handler from waiting on a full pipe and let the reading loop
    // below stop once the pipe is empty. If no pipe can be made, the signals keep their former
    // effect.
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback(pipeEnds[0],
                                             [this](int fd)
                                             {
                                                 char bytes[16];
                                                 // Emptying the pipe folds several waiting signals
                                                 // into one call.
                                                 while (read(fd, bytes, sizeof(bytes)) > 0)
                                                     ;
                                                 onSignal();
                                             });

    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const auto signal : quitSignals)
        sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (pipeEnds[0] < 0)
        return;

    // The handlers go before the pipe does, so that none writes to a closed descriptor.
    for (const auto signal : quitSignals)
        std::signal(signal, SIG_DFL);

    juce::LinuxEventLoop::unregisterFdCallback(pipeEnds[0]);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

} // namespace quillwave::standalone
