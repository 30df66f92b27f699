#include "engine/Brv720Processor.h"
#include "engine/StereoPath.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// Nanoseconds per frame and per channel-sample, and seconds of audio per second of wall time.
void reportFrames (benchmark::State& state, int blockSize)
{
    const auto frames = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (frames));
    const auto perTime = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1e-9, perTime);
    state.counters["ns_per_channel_sample"] = benchmark::Counter (2.0 * frames * 1e-9, perTime);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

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

void setParameter (Brv720Processor& p, const char* id, float value)
{
    auto* param = p.parameters().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Stereo processBlock at 48 kHz, at the quality given, with auto gain on or off. Reports
// nanoseconds per frame and per channel-sample, and the real-time factor.
void runProcessBlock (benchmark::State& state, bool fullChain, float quality = 0.0f, bool autoGain = false)
{
    const int blockSize = static_cast<int> (state.range (0));
    Brv720Processor processor;
    setParameter (processor, "quality", quality);
    setParameter (processor, "auto_gain", autoGain ? 1.0f : 0.0f);
    if (fullChain)
    {
        const std::pair<const char*, float> settings[] = {
            { "drive", 6.0f }, { "sat", 6.0f }, { "hpf", 80.0f }, { "mix", 80.0f }, { "output", -2.0f },
            { "lf_gain", 3.0f }, { "mid_gain", -4.0f }, { "hf_gain", 2.5f },
        };
        for (auto [id, value] : settings)
            setParameter (processor, id, value);
    }
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> source (2, 48000);
    juce::Random random (42);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, 0.5f * std::sin (0.05f * (float) i + (float) c) + 0.1f * (random.nextFloat() - 0.5f));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, source, c, position, blockSize);
        position += blockSize;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportFrames (state, blockSize);
}

// The straightforward path: each channel on its own through the stages' per-sample steps, with
// the full chain engaged. It is the oracle of the processor's stereo path; this keeps the ratio
// between the two in view.
void BM_ReferencePath_FullChain (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    FullChain chain;
    std::vector<float> samples (static_cast<size_t> (blockSize) * 2);
    juce::Random random (42);
    for (auto& x : samples)
        x = random.nextFloat() - 0.5f;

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
    juce::Random random (42);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = 0.5f * std::sin (0.05f * static_cast<float> (i / 2) + static_cast<float> (i % 2)) + 0.1f * (random.nextFloat() - 0.5f);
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

void BM_ProcessBlock_Defaults (benchmark::State& state) { runProcessBlock (state, false); }
void BM_ProcessBlock_FullChain (benchmark::State& state) { runProcessBlock (state, true); }
void BM_ProcessBlock_FullChainHQ (benchmark::State& state) { runProcessBlock (state, true, 1.0f); }
void BM_ProcessBlock_FullChainAutoGain (benchmark::State& state) { runProcessBlock (state, true, 0.0f, true); }
void BM_ProcessBlock_FullChainHQAutoGain (benchmark::State& state) { runProcessBlock (state, true, 1.0f, true); }
} // namespace

BENCHMARK (BM_ProcessBlock_Defaults)->Arg (32)->Arg (256)->Arg (1024);
BENCHMARK (BM_ProcessBlock_FullChain)->Arg (32)->Arg (256)->Arg (1024);
BENCHMARK (BM_ProcessBlock_FullChainHQ)->Arg (32)->Arg (256)->Arg (1024);
BENCHMARK (BM_ProcessBlock_FullChainAutoGain)->Arg (32)->Arg (256)->Arg (1024);
BENCHMARK (BM_ProcessBlock_FullChainHQAutoGain)->Arg (32)->Arg (256)->Arg (1024);
BENCHMARK (BM_ReferencePath_FullChain)->Arg (32)->Arg (256)->Arg (1024);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    for (const auto& kernel : kav::engine::stereo::kernels())
        for (bool hq : { false, true })
            benchmark::RegisterBenchmark ((std::string ("BM_StereoKernel_FullChain") + (hq ? "HQ/" : "/") + kernel.name).c_str(), runStereoKernel,
                                          kernel, hq)
                ->Arg (32)->Arg (256)->Arg (1024);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
