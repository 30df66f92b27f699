#pragma once

#include "dsp/EqualiserStage.h"

#include <span>

namespace kav::engine
{
// The equaliser's small-signal magnitude response as set: the settings' targets (the glide come
// to rest), through the very sections the stage runs, the saturator counting as unity. What the
// panel draws of the equaliser, so that the picture is the sound.
struct EqualiserResponse
{
    // The range the panel draws, and how many log-spaced points it is sent.
    static constexpr double from = 20.0;
    static constexpr double to = 20000.0;
    static constexpr int points = 256;

    // The frequency of point i of n, from `from` to `to` inclusive.
    static double frequency (int i, int n) noexcept;

    // The response in dB at each frequency, for these settings at this rate; 0 dB everywhere
    // when the equaliser is switched out.
    static void at (const ParameterSnapshot& snapshot, double sampleRate, std::span<const double> frequencies, std::span<double> db) noexcept;

    // One section's magnitude in dB at f.
    static double magnitudeDb (const BiquadCoefficients& c, double f, double sampleRate) noexcept;
};
} // namespace kav::engine
