#pragma once

#include <memory>
#include <sys/types.h>

namespace quillwave::render
{

// A private Xvfb server for showing an editor where no X display is present. Sets DISPLAY
// for this process while it runs.
class VirtualDisplay
{
public:
    // Nothing when DISPLAY is already set; throws ToolError when Xvfb cannot be started.
    static std::unique_ptr<VirtualDisplay> startIfNeeded();

    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

private:
    explicit VirtualDisplay(pid_t serverProcess) : server(serverProcess) {}

    pid_t server;
};

} // namespace quillwave::render
