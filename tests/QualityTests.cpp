// The quality switch through the processor: the latency it reports, the crossfade between the
// paths, every layout, rate and block size; and gain changes without zipper noise in either path.
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace
{
constexpr double pi = std::numbers::pi;

// Runs a signal through the processor in blocks, calling `before` ahead of each block with the
// block's index, and returns each channel's output.
std::vector<std::vector<float>> run (ProcessorFixture& f, int blocks, int blockSize, const std::function<float (int n)>& x,
                                     const std::function<void (int block)>& before = [] (int) {})
{
    std::vector<std::vector<float>> out ((size_t) f.numChannels);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        before (b);
        juce::AudioBuffer<float> buffer (f.numChannels, blockSize);
        for (int c = 0; c < f.numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, x (b * blockSize + i));
        f.processor.processBlock (buffer, midi);
        for (int c = 0; c < f.numChannels; ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
    }
    return out;
}

float largestStep (const std::vector<float>& y, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        largest = std::max (largest, std::abs (y[i] - y[i - 1]));
    return largest;
}

std::function<float (int)> sine (float amplitude, double f, double rate)
{
    return [=] (int n) { return amplitude * (float) std::sin (2.0 * pi * f * n / rate); };
}
} // namespace

// The latency is the HQ path's delay while HQ is chosen, 0 otherwise; it follows the parameter
// (on the message thread) and nothing else.
TEST (Quality, ReportsTheDelayItMeasures)
{
    ProcessorFixture f (48000.0);
    EXPECT_EQ (f.processor.getLatencySamples(), 0);
    f.set ("quality", 1.0f);
    f.processor.timerCallback();
    const int latency = f.processor.getLatencySamples();
    EXPECT_GT (latency, 0);
    f.set ("drive", 12.0f);
    f.set ("hpf", 100.0f);
    f.processor.timerCallback();
    EXPECT_EQ (f.processor.getLatencySamples(), latency);

    // An impulse, with drive 0 and sat 0, through either path once everything has settled.
    const auto peakOf = [] (float quality) {
        ProcessorFixture g (48000.0);
        g.set ("quality", quality);
        const auto y = run (g, 200, 480, [] (int n) { return n == 48000 ? 1.0f : 0.0f; })[0];
        return std::max_element (y.begin() + 48000, y.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - y.begin() - 48000;
    };
    EXPECT_EQ (peakOf (1.0f) - peakOf (0.0f), latency);

    f.set ("quality", 0.0f);
    f.processor.timerCallback();
    EXPECT_EQ (f.processor.getLatencySamples(), 0);
    f.set ("quality", 1.0f);
    f.processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (f.processor.getLatencySamples(), latency) << "a preparation reports it too";
}

// Switching either way while a sine plays: the paths crossfade, so the output moves no faster
// than the sine itself does.
TEST (Quality, SwitchingDoesNotClick)
{
    for (int channels : { 1, 2 })
        for (int blockSize : { 1, 100, 1024 })
            for (float to : { 1.0f, 0.0f })
            {
                SCOPED_TRACE (std::to_string (channels) + " channels, blocks of " + std::to_string (blockSize) + ", to " + (to > 0 ? "HQ" : "Standard"));
                ProcessorFixture f (48000.0, channels);
                f.set ("quality", 1.0f - to);
                f.set ("drive", 6.0f);
                f.set ("sat", 4.0f);
                const int switchAt = 24000 / blockSize; // half a second in, when everything has settled
                const auto y = run (f, 48000 / blockSize, blockSize, sine (0.5f, 1000.0, 48000.0), [&] (int b) {
                    if (b == switchAt)
                        f.set ("quality", to);
                })[(size_t) channels - 1];
                const size_t at = (size_t) (switchAt * blockSize);
                const float own = largestStep (y, at - 4800, at);
                EXPECT_LE (largestStep (y, at, y.size()), own * 1.05f) << "the sine's own " << own;
            }
}

// Every rate the processor takes, mono and stereo, blocks down to a single frame: HQ gives
// Standard's level, and nothing that is not finite.
TEST (Quality, HqRunsAtEveryRateLayoutAndBlockSize)
{
    for (double rate : { 8000.0, 44100.0, 192000.0, 384000.0 })
        for (int channels : { 1, 2 })
            for (int blockSize : { 1, 517 })
            {
                SCOPED_TRACE (std::to_string ((int) rate) + " Hz, " + std::to_string (channels) + " channels, blocks of " + std::to_string (blockSize));
                double energy[2] {};
                for (float quality : { 0.0f, 1.0f })
                {
                    ProcessorFixture f (rate, channels);
                    f.set ("quality", quality);
                    f.set ("drive", 6.0f);
                    f.set ("sat", 6.0f);
                    const auto y = run (f, (int) (rate * 0.3) / blockSize, blockSize, sine (0.5f, rate / 60.0, rate));
                    for (const auto& channel : y)
                        for (size_t i = channel.size() / 2; i < channel.size(); ++i)
                        {
                            ASSERT_TRUE (std::isfinite (channel[i]));
                            energy[(int) quality] += (double) channel[i] * channel[i];
                        }
                }
                EXPECT_NEAR (10.0 * std::log10 (energy[1] / energy[0]), 0.0, 0.2);
            }
}

// A 100 Hz sine with the output moved by 6 dB in one block: the move is spread across the block,
// so no sample steps further than the sine's own step plus the ramp's share of the level.
TEST (Quality, OutputChangesWithoutZipper)
{
    for (float quality : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (quality > 0 ? "HQ" : "Standard");
        ProcessorFixture f (48000.0);
        f.set ("quality", quality);
        constexpr int blockSize = 512, changeAt = 100;
        const auto y = run (f, 140, blockSize, sine (0.5f, 100.0, 48000.0), [&] (int b) {
            if (b == changeAt)
                f.set ("output", 6.0f);
        })[0];
        const size_t at = changeAt * blockSize;
        const float own = largestStep (y, y.size() - 4 * blockSize, y.size()); // at the new level
        float peakBefore = 0.0f;
        for (size_t i = at - 4 * blockSize; i < at; ++i)
            peakBefore = std::max (peakBefore, std::abs (y[i]));
        const float ramp = (std::pow (10.0f, 6.0f / 20.0f) - 1.0f) * peakBefore / blockSize;
        EXPECT_LE (largestStep (y, at - blockSize, at + 2 * blockSize), (own + ramp) * 1.01f)
            << "the sine's own " << own << ", the ramp's " << ramp;
    }
}
