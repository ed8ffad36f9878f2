#pragma once

#include <map>
#include <set>
#include <string>
#include <sys/types.h>

namespace wakeups
{

// How often the threads of this process woke, from the kernel's count of each thread's
// voluntary context switches (a thread that sleeps and is woken switches once), and the CPU
// time they took. The host's own threads are left out, so in a test host every thread counted
// belongs to the plug-in.
class ThreadWakeUps
{
public:
    // Starts counting now.
    explicit ThreadWakeUps(std::set<pid_t> hostThreads);

    struct Rates
    {
        double total = 0;      // wake-ups a second of all the counted threads together
        double cpuPercent = 0; // their CPU time, in percent of one core
        int threads = 0;       // how many threads were counted
        std::string byThread;  // one line per thread, its name and rates, for failure messages
    };

    // The rates since the start.
    Rates sinceStart() const;

private:
    struct Thread
    {
        std::string name;
        long long switches = 0;
        long long cpuTicks = 0;
    };

    std::map<pid_t, Thread> sample() const;

    std::set<pid_t> host;
    std::map<pid_t, Thread> start;
    double startSeconds = 0;
};

// This thread's ID, as /proc/self/task names it.
pid_t currentThread();

} // namespace wakeups
