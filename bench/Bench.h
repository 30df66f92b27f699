#pragma once

// What the benchmark's two files share: the figures each case reports, and the kernel cases' registration.

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench
{
inline constexpr double sampleRate = 48000.0;

// Nanoseconds per frame and per channel-sample, and seconds of audio per second of wall time.
inline void reportFrames (benchmark::State& state, int blockSize)
{
    const auto frames = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (frames));
    const auto perTime = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1e-9, perTime);
    state.counters["ns_per_channel_sample"] = benchmark::Counter (2.0 * frames * 1e-9, perTime);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}


// Registers the stereo kernel's cases, one for each copy the machine can run.
void registerKernelBenchmarks();
} // namespace bench
