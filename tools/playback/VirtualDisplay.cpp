#include "VirtualDisplay.h"

#include "ToolError.h"

#include <X11/Xlib.h>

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
namespace
{
    // Display numbers tried in turn for a new server; never :0 (see the header).
    constexpr int firstDisplay = 1;
    constexpr int lastDisplay = 99;

    // A name Xlib cannot parse: opening it fails at once, without trying any connection.
    constexpr const char* unusableDisplay = ":none";

    constexpr int cannotExecute = 127;

    void reap(pid_t process, int& status)
    {
        while (waitpid(process, &status, 0) < 0 && errno == EINTR)
        {
        }
    }

    // The line the server writes once it listens, or what came before it closed the pipe.
    std::string readLine(int fd)
    {
        std::string line;
        pollfd waitFor { fd, POLLIN, 0 };

        while (line.empty() || line.back() != '\n')
        {
            if (poll(&waitFor, 1, 10000) <= 0)
                break;

            char c = 0;
            if (read(fd, &c, 1) != 1)
                break;
            line += c;
        }

        return line;
    }

    // Xvfb on the given display: its process once it is ready, or -1 when the display is taken.
    pid_t startServer(int display)
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            throw ToolError("cannot start Xvfb: no pipe");

        const pid_t child = fork();

        if (child < 0)
        {
            close(pipeFds[0]);
            close(pipeFds[1]);
            throw ToolError("cannot start Xvfb: fork failed");
        }

        if (child == 0)
        {
            close(pipeFds[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive this process, however it ends
            const int devNull = open("/dev/null", O_RDWR);
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);

            // Xvfb writes the display number to the pipe once it is ready.
            const auto name = ":" + std::to_string(display);
            const auto fd = std::to_string(pipeFds[1]);
            execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(cannotExecute);
        }

        close(pipeFds[1]);
        const bool ready = readLine(pipeFds[0]) == std::to_string(display) + "\n";
        close(pipeFds[0]);

        if (ready)
            return child;

        kill(child, SIGTERM);
        int status = 0;
        reap(child, status);

        if (WIFEXITED(status) && WEXITSTATUS(status) == cannotExecute)
            throw ToolError("no X display, and Xvfb could not be started (is it installed?)");

        return -1;
    }
} // namespace

std::unique_ptr<VirtualDisplay> VirtualDisplay::startIfNeeded()
{
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != 0)
        return {};

    return start();
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::start()
{
    for (int display = firstDisplay; display <= lastDisplay; ++display)
    {
        if (const pid_t server = startServer(display); server > 0)
        {
            std::unique_ptr<VirtualDisplay> started { new VirtualDisplay(server, std::getenv("DISPLAY")) };
            setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
            return started;
        }
    }

    throw ToolError("no X display, and Xvfb found no free display number");
}

VirtualDisplay::VirtualDisplay(pid_t serverProcess, const char* previous)
    : server(serverProcess), previousDisplay(previous != nullptr ? previous : "")
{
}

VirtualDisplay::~VirtualDisplay()
{
    kill(server, SIGTERM);
    int status = 0;
    reap(server, status);

    if (previousDisplay.isEmpty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", previousDisplay.toRawUTF8(), 1);
}

void tolerateXErrors()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

void useNoDisplay() { setenv("DISPLAY", unusableDisplay, 1); }

} // namespace quillwave::render
