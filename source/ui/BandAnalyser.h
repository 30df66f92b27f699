#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace kav::ui
{
// The spectrum the panel draws behind the equaliser's curve: the last 4096 samples through a
// Hann window and an FFT, read at log-spaced points from 20 Hz to 20 kHz as the power within a
// sixth of an octave around each, in dB against a full-scale sine (a sine at -12 dBFS reads
// -12 at its frequency), and falling slowly from a peak rather than at once.
class BandAnalyser
{
public:
    static constexpr int order = 12;
    static constexpr int size = 1 << order;
    static constexpr int points = 120;
    static constexpr double fallDbPerSecond = 12.0;
    static constexpr double floorDb = -200.0; // what silence reads

    explicit BandAnalyser (double sampleRate);

    // The newest samples, oldest first.
    void add (const float* samples, int count);
    // Analyses the window as it now is; `elapsed` is the time since the last analysis, over
    // which the levels may have fallen.
    const std::vector<double>& analyse (double elapsed);

    // The frequency of point i.
    static double frequency (int i);

private:
    double rate;
    juce::dsp::FFT fft { order };
    juce::dsp::WindowingFunction<float> window { static_cast<size_t> (size), juce::dsp::WindowingFunction<float>::hann, false };
    std::vector<float> history = std::vector<float> (size, 0.0f); // a ring, `written` at its start
    int written = 0;
    std::vector<float> work = std::vector<float> (2 * size, 0.0f);
    std::vector<double> levels = std::vector<double> (points, floorDb);
    double windowPower = 0.0; // the sum of the window's squares
};
} // namespace kav::ui
