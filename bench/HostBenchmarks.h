#pragma once

// What the benchmarks share: the rate and block size they render at, how a case reports its
// cost, and the rows through a host (HostBenchmarks.cpp).
#include <benchmark/benchmark.h>

namespace quillwave::bench
{

inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;

// The row each case in a host is compared with: Debian's mda JX10, through the same LV2 code.
inline constexpr const char* peerRow = "mda_JX10_LV2";

// Each iteration rendered this many stereo frames: CPU time per frame ("n" meaning
// nanoseconds) and the real-time factor (seconds of audio per second of CPU).
inline void reportFrames(benchmark::State& state, double framesPerIteration)
{
    const double frames = framesPerIteration * double(state.iterations());
    state.counters["time_per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(frames / sampleRate, benchmark::Counter::kIsRate);
}

// The built LV2 and JX10 through lilv, and the built VST3 and CLAP through the tests' hosts.
void registerHostBenchmarks();

} // namespace quillwave::bench
