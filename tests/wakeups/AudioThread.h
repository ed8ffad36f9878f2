#pragma once

#include "ThreadWakeUps.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace wakeups
{

// A host's audio thread: runs one block of the plug-in per block period, as a sound card asks,
// until it is destroyed.
class AudioThread
{
public:
    AudioThread(std::function<void()> block, std::chrono::microseconds period)
    {
        std::promise<pid_t> started;
        thread = std::thread(
            [this, block = std::move(block), period, &started]
            {
                started.set_value(currentThread());
                for (auto next = std::chrono::steady_clock::now(); ! stopping;)
                {
                    block();
                    next += period;
                    std::this_thread::sleep_until(next);
                }
            });
        id = started.get_future().get();
    }

    ~AudioThread()
    {
        stopping = true;
        thread.join();
    }

    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    pid_t id = 0;

private:
    std::atomic<bool> stopping { false };
    std::thread thread;
};

} // namespace wakeups
