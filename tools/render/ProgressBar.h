#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace quillwave::render
{

// A progress bar on the terminal for work that takes longer than about a second; silent when
// standard error is not a terminal.
class ProgressBar
{
public:
    explicit ProgressBar(std::FILE* terminal);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(std::int64_t done, std::int64_t total);

private:
    using Clock = std::chrono::steady_clock;

    std::FILE* out;
    bool enabled;
    bool shown = false;
    Clock::time_point started = Clock::now();
    Clock::time_point lastDrawn {};
};

} // namespace quillwave::render
