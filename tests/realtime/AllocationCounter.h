#pragma once

// Counts heap allocations and mutex locks made by the calling thread while armed. The counting
// replaces malloc, the C++ allocation operators and pthread_mutex_lock for the whole test
// binary, so it lives in a binary of its own.
namespace quillwave::testing
{

struct RealtimeCounts
{
    long allocations = 0;
    long deallocations = 0;
    long locks = 0;
};

// Runs the function with counting armed and returns what it did.
template <typename Function>
RealtimeCounts countDuring(Function&& function);

void armCounting(bool shouldCount) noexcept;
RealtimeCounts currentCounts() noexcept;

template <typename Function>
RealtimeCounts countDuring(Function&& function)
{
    const auto before = currentCounts();
    armCounting(true);
    function();
    armCounting(false);
    const auto after = currentCounts();
    return { after.allocations - before.allocations, after.deallocations - before.deallocations, after.locks - before.locks };
}

} // namespace quillwave::testing
