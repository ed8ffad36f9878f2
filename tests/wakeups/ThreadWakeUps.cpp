/*
 * Measures how often this process's threads outside a given host set gave up the CPU of their own
 * accord, and the CPU time they used. The constructor samples per-thread counters from
 * /proc/self/task; sinceStart samples again and divides the differences by the elapsed
 * steady-clock time. Nothing runs between the two, so the measurement itself wakes no thread. A
 * thread that ends before the second sample drops out of the result.
 */
#include "ThreadWakeUps.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace wakeups
{
namespace
{
    double secondsNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

    // User and system time from a /proc stat line, in clock ticks: the 14th and 15th fields, the
    // 2nd being the thread's name in parentheses.
    long long cpuTicks(const std::string& stat)
    {
        // A thread's name may hold spaces or parentheses, so counting starts after the last one,
        // at field 3. The line must not be empty, or substr throws.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string skipped;
        for (int field = 3; field < 14; ++field)
            fields >> skipped;
        long long user = 0, system = 0;
        fields >> user >> system;
        return user + system;
    }

    // The value after "key:" in a /proc status file, or empty when the thread is gone.
    std::string field(const std::string& status, const std::string& key)
    {
        const auto at = status.find("\n" + key + ":");
        if (at == std::string::npos)
            return {};
        const auto begin = status.find_first_not_of(" \t", at + key.size() + 2);
        return status.substr(begin, status.find('\n', begin) - begin);
    }
} // namespace

pid_t currentThread() { return gettid(); }

// sample() reads host, so host must stay declared before start.
ThreadWakeUps::ThreadWakeUps(std::set<pid_t> hostThreads) : host(std::move(hostThreads)), start(sample()), startSeconds(secondsNow()) {}

std::map<pid_t, ThreadWakeUps::Thread> ThreadWakeUps::sample() const
{
    std::map<pid_t, Thread> threads;

    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        const auto id = pid_t(std::stoi(task.path().filename().string()));
        if (host.count(id) != 0)
            continue;

        std::ifstream statusFile(task.path() / "status"), statFile(task.path() / "stat");
        std::stringstream status;
        // The added newline lets field() find the first line's key too.
        status << "\n" << statusFile.rdbuf();
        std::string stat;
        std::getline(statFile, stat);
        const auto switches = field(status.str(), "voluntary_ctxt_switches");

        // A thread may end between the listing and the reads; it is then left out, and stoll never
        // sees empty text.
        if (! switches.empty() && ! stat.empty())
            threads[id] = { field(status.str(), "Name"), std::stoll(switches), cpuTicks(stat) };
    }

    return threads;
}

ThreadWakeUps::Rates ThreadWakeUps::sinceStart() const
{
    const auto elapsed = secondsNow() - startSeconds;
    Rates rates;
    std::ostringstream lines;

    for (const auto& [id, now] : sample())
    {
        // A thread born since the start counts from its birth.
        const auto before = start.count(id) != 0 ? start.at(id) : Thread {};
        const auto rate = double(now.switches - before.switches) / elapsed;
        // Ticks over ticks per second give CPU seconds: at 100 ticks a second, 6 ticks in 3 s make
        // 2 %.
        const auto cpuPercent = 100.0 * double(now.cpuTicks - before.cpuTicks) / double(sysconf(_SC_CLK_TCK)) / elapsed;
        rates.total += rate;
        rates.cpuPercent += cpuPercent;
        ++rates.threads;
        lines << "  " << now.name << " (thread " << id << "): " << rate << " wake-ups/s, " << cpuPercent << " % CPU\n";
    }

    rates.byThread = lines.str();
    return rates;
}

} // namespace wakeups
