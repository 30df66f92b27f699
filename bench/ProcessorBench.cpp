// The processor as a host runs it: its parameters, its block frame and the sound engine.

#include "Bench.h"

#include "plugin/Brv720Processor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <utility>

namespace
{
using bench::reportFrames;
using bench::sampleRate;

// Takes the value in the parameter's own units (dB, Hz, percent) and turns it into the 0 to 1 form
// that setValueNotifyingHost expects, the way a host's automation would arrive. The id has to name
// one of the processor's parameters.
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
    // The callers pass 0 for the standard quality and 1 for HQ, and auto gain as 0 or 1.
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
    // Prepared only after every parameter is set, so the timed blocks start from the chosen
    // settings and not from the defaults.
    processor.prepareToPlay (sampleRate, blockSize);

    // One second of stereo source at 48 kHz: a sine per channel, offset in phase by the channel
    // index, with a little noise from a fixed seed so that runs can be compared.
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
        // A block that would run past the source's end starts over at 0. With 1024-sample blocks,
        // 46 blocks reach 47104, and the next one would end at 48128, so the last 896 samples are
        // never used.
        if (position + blockSize > source.getNumSamples())
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, source, c, position, blockSize);
        position += blockSize;
        processor.processBlock (buffer, midi);
        // Keeps the processed block counted as used, so the work on it stays in the timed loop.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportFrames (state, blockSize);
}

// Five cases over the same loop: defaults, the full chain, and the full chain with HQ, with auto
// gain, or with both.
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

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    // Registered before RunSpecifiedBenchmarks, which runs only the cases registered by then.
    bench::registerKernelBenchmarks();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
