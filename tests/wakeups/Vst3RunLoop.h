#pragma once

// What a Linux VST3 host gives a plug-in's editor: the frame it sits in and, through the frame,
// the host's run loop, which serves the plug-in's file descriptors and timers on the host's
// UI thread.
#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <vector>

namespace wakeups
{

class Vst3RunLoop final : public Steinberg::Linux::IRunLoop
{
public:
    virtual ~Vst3RunLoop();

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // Serves the plug-in for the given time, sleeping whenever it has nothing to do; returns how
    // many times the plug-in woke this thread.
    int runFor(std::chrono::milliseconds duration);

private:
    struct Handler
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

// The frame a host's window gives the editor, which offers the host's run loop.
class Vst3PlugFrame final : public Steinberg::IPlugFrame
{
public:
    explicit Vst3PlugFrame(Vst3RunLoop* runLoop) : runLoop(runLoop) {}
    virtual ~Vst3PlugFrame() = default;

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Vst3RunLoop* runLoop;
};

} // namespace wakeups
