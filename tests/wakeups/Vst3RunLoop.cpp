/*
 * Plays the host's side of a VST3 editor on Linux: a run loop that waits in poll() for the
 * plug-in's file descriptors and timers, and a frame through which the plug-in finds that loop.
 * Registration fills two lists, and runFor turns them into one wait, then calls whatever is ready
 * on the calling thread. Each registered entry holds a reference to its handler, given back on
 * unregistering or in the destructor. The lists have no lock, so registration belongs on the
 * thread that calls runFor.
 */
#include "Vst3RunLoop.h"

#include <algorithm>
#include <poll.h>

namespace wakeups
{
using namespace Steinberg;

Vst3RunLoop::~Vst3RunLoop()
{
    for (auto& h : handlers)
        h.handler->release();
    for (auto& t : timers)
        t.handler->release();
}

tresult PLUGIN_API Vst3RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;

    handler->addRef();
    handlers.push_back({ handler, fd });
    return kResultOk;
}

tresult PLUGIN_API Vst3RunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    // One handler may be registered for several descriptors, and all its entries go. A partition
    // keeps the removed entries intact so that they can still be released; remove_if would leave
    // unspecified values there.
    const auto removed =
        std::stable_partition(handlers.begin(), handlers.end(), [handler](const Handler& h) { return h.handler != handler; });
    if (removed == handlers.end())
        return kInvalidArgument;

    std::for_each(removed, handlers.end(), [](const Handler& h) { h.handler->release(); });
    handlers.erase(removed, handlers.end());
    return kResultOk;
}

tresult PLUGIN_API Vst3RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval would be due on every pass, and runFor would never sleep.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    handler->addRef();
    const std::chrono::milliseconds interval(milliseconds);
    timers.push_back({ handler, interval, std::chrono::steady_clock::now() + interval });
    return kResultOk;
}

tresult PLUGIN_API Vst3RunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    const auto removed = std::stable_partition(timers.begin(), timers.end(), [handler](const Timer& t) { return t.handler != handler; });
    if (removed == timers.end())
        return kInvalidArgument;

    std::for_each(removed, timers.end(), [](const Timer& t) { t.handler->release(); });
    timers.erase(removed, timers.end());
    return kResultOk;
}

tresult PLUGIN_API Vst3RunLoop::queryInterface(const TUID iid, void** obj)
{
    // No reference is added: addRef and release count nothing here, and the object's owner decides
    // how long it lives.
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        *obj = this;
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

int Vst3RunLoop::runFor(std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + duration;
    int wakeUps = 0;

    for (auto now = Clock::now(); now < end; now = Clock::now())
    {
        auto until = end;
        for (const auto& t : timers)
            until = std::min(until, t.due);

        std::vector<pollfd> fds;
        for (const auto& h : handlers)
            fds.push_back({ h.fd, POLLIN, 0 });

        // Rounding up keeps poll from returning just before a timer is due: 0.4 ms left becomes 1
        // ms, not 0, which would spin. An overdue timer gives 0, since a negative timeout would
        // make poll wait without limit.
        const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(std::max(until - now, Clock::duration::zero()));
        const auto ready = poll(fds.data(), nfds_t(fds.size()), int(timeout.count()));
        now = Clock::now();

        // A callback may register or unregister handlers: work from copies.
        std::vector<Handler> readable;
        // Entry i of fds still matches entry i of handlers, as no callback has run since fds was
        // built. Hang-ups and errors count as ready too, since poll reports them unasked.
        for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i)
            if (fds[i].revents != 0)
                readable.push_back(handlers[i]);

        std::vector<Linux::ITimerHandler*> dueTimers;
        for (auto& t : timers)
            if (t.due <= now)
            {
                dueTimers.push_back(t.handler);
                // The next tick counts from now, so late ticks are not made up in a burst: a 10 ms
                // timer due at 100 and served at 104 is next due at 114.
                t.due = now + t.interval;
            }

        // Running out of time or being interrupted by a signal is no wake-up by the plug-in.
        if (readable.empty() && dueTimers.empty())
            continue;

        ++wakeUps;
        for (const auto& h : readable)
            h.handler->onFDIsSet(h.fd);
        for (auto* t : dueTimers)
            t->onTimer();
    }

    return wakeUps;
}

//==============================================================================
tresult PLUGIN_API Vst3PlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    // The host's window is made at the editor's one size.
    return view != nullptr && newSize != nullptr ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API Vst3PlugFrame::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        *obj = this;
        return kResultOk;
    }

    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
    {
        *obj = runLoop;
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

} // namespace wakeups
