// The sound engine alone, built from the framework-free dsp target: the straightforward
// per-sample path, and each instruction set's copy of the stereo kernel in both qualities.

#include "Bench.h"

#include "dsp/StereoPath.h"

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
using bench::reportFrames;
using bench::sampleRate;

// The two stages with the full chain engaged (drive +6, sat 6, every gain non-zero, high-pass
// at 80 Hz, mix 80 %) and the memory of two channels, for the benchmarks below the processor.
struct FullChain
{
    kav::engine::ParameterSnapshot snapshot;
    kav::engine::PreampStage preamp;
    kav::engine::EqualiserStage equaliser;
    kav::engine::SmoothedEq smoothed;
    std::array<kav::engine::PreampChannelState, 2> preampStates {};
    std::array<kav::engine::EqChannelState, 2> eqStates {};

    FullChain()
    {
        snapshot.driveDb = 6; snapshot.sat = 6; snapshot.hpfHz = 80; snapshot.mix = 0.8; snapshot.outputDb = -2;
        snapshot.lfGainDb = 3; snapshot.midGainDb = -4; snapshot.hfGainDb = 2.5;
    }

    void prepare()
    {
        preamp.prepare (snapshot, sampleRate);
        equaliser.prepare (smoothed, snapshot, sampleRate);
    }
};

// The straightforward path: each channel on its own through the stages' per-sample steps, with
// the full chain engaged. It is the oracle of the processor's stereo path; this keeps the ratio
// between the two in view.
void BM_ReferencePath_FullChain (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    FullChain chain;
    std::vector<float> samples (static_cast<size_t> (blockSize) * 2);
    std::mt19937 random (42);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (auto& x : samples)
        x = noise (random);

    for (auto _ : state)
    {
        chain.prepare();
        for (size_t c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                auto& x = samples[c * static_cast<size_t> (blockSize) + static_cast<size_t> (i)];
                x = static_cast<float> (chain.equaliser.step (chain.preamp.step (x, chain.preampStates[c]), chain.eqStates[c]));
            }
        benchmark::DoNotOptimize (samples.data());
    }
    reportFrames (state, blockSize);
}

// One copy of the stereo path's kernel on its own, Standard or HQ, with the stages' per-block
// preparation: each instruction set's figure, whatever the processor running the benchmark picks.
void runStereoKernel (benchmark::State& state, const kav::engine::stereo::Kernel& kernel, bool hq)
{
    const int blockSize = static_cast<int> (state.range (0));
    FullChain chain;
    std::array<float, 2> inLevel {}, outLevel {};
    kav::engine::stereo::OversampledMemory memory;

    std::vector<float> source (2 * 48000);
    std::mt19937 random (42);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = 0.5f * std::sin (0.05f * static_cast<float> (i / 2) + static_cast<float> (i % 2)) + noise (random);
    std::vector<float> left (static_cast<size_t> (blockSize)), right (static_cast<size_t> (blockSize));
    size_t position = 0;
    for (auto _ : state)
    {
        if (position + static_cast<size_t> (blockSize) > source.size() / 2)
            position = 0;
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = source[2 * (position + i)];
            right[i] = source[2 * (position + i) + 1];
        }
        position += left.size();
        chain.prepare();
        const kav::engine::stereo::Block block { chain.preamp.settings(), chain.equaliser.settings(), chain.preampStates, chain.eqStates,
                                                 left.data(), right.data(), blockSize, 0.0003f, inLevel, outLevel };
        if (hq)
            kernel.runOversampled (block, memory);
        else
            kernel.run (block);
        benchmark::DoNotOptimize (left.data());
    }
    reportFrames (state, blockSize);
}
} // namespace

BENCHMARK (BM_ReferencePath_FullChain)->Arg (32)->Arg (256)->Arg (1024);

// Every copy of the kernel the machine can run, in both qualities. Registered from main: which
// copies there are is known only once the engine's own start-up has looked at the processor.
void bench::registerKernelBenchmarks()
{
    for (const auto& kernel : kav::engine::stereo::kernels())
        for (bool hq : { false, true })
            benchmark::RegisterBenchmark ((std::string ("BM_StereoKernel_FullChain") + (hq ? "HQ/" : "/") + kernel.name).c_str(), runStereoKernel,
                                          kernel, hq)
                ->Arg (32)->Arg (256)->Arg (1024);
}
