/*
 * Starts Xvfb as a child process when DISPLAY is unset or empty, and learns its display number
 * through a pipe. The returned object owns the child: destroying it stops the server and clears
 * DISPLAY, so it must outlive all use of the display.
 */
#include "VirtualDisplay.h"

#include "ToolError.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillwave::render
{

std::unique_ptr<VirtualDisplay> VirtualDisplay::startIfNeeded()
{
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != 0)
        return {};

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw ToolError("cannot start Xvfb: no pipe");

    const pid_t child = fork();

    if (child < 0)
        throw ToolError("cannot start Xvfb: fork failed");

    if (child == 0)
    {
        close(pipeFds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive this process, however it ends
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);

        // Xvfb picks a free display number and writes it to the pipe.
        const auto fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only if Xvfb could not be executed. _exit leaves the exit handlers and buffered
        // output copied from the parent alone.
        _exit(127);
    }

    // With the parent's write end closed, read reports end of file once the child exits, so a
    // failed start ends the loop without waiting for the timeout.
    close(pipeFds[1]);
    // Owned from here on, so the throw below also stops and reaps the child.
    std::unique_ptr<VirtualDisplay> display { new VirtualDisplay(child) };

    std::string number;
    pollfd waitFor { pipeFds[0], POLLIN, 0 };

    while (number.empty() || number.back() != '\n')
    {
        // The ten seconds apply to each byte, not to the whole number.
        if (poll(&waitFor, 1, 10000) <= 0)
            break;

        char c = 0;
        if (read(pipeFds[0], &c, 1) != 1)
            break;
        number += c;
    }

    close(pipeFds[0]);

    if (number.empty() || number.back() != '\n')
        throw ToolError("no X display, and Xvfb could not be started (is it installed?)");

    number.pop_back();
    // Reading "99" and a newline gives DISPLAY ":99".
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return display;
}

VirtualDisplay::~VirtualDisplay()
{
    kill(server, SIGTERM);
    int status = 0;
    while (waitpid(server, &status, 0) < 0 && errno == EINTR)
    {
    }
    unsetenv("DISPLAY");
}

} // namespace quillwave::render
