/*
 * Computes the equaliser's magnitude response at a list of frequencies for the panel. It rebuilds
 * the same biquad sections the stage runs from the settings' targets, evaluates each section's
 * transfer function on the unit circle, and sums their dB values.
 */
#include "dsp/EqualiserResponse.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace kav::engine
{
double EqualiserResponse::frequency (int i, int n) noexcept
{
    // Log spacing: with n = 256, point 0 is 20 Hz, point 255 is 20 * 1000^1 = 20000 Hz, and n of 0
    // or 1 gives 20 Hz.
    return n > 1 ? from * std::pow (to / from, static_cast<double> (i) / static_cast<double> (n - 1)) : from;
}

double EqualiserResponse::magnitudeDb (const BiquadCoefficients& c, double f, double sampleRate) noexcept
{
    // z1 is z^-1 = e^(-jw) at f, so the next line is the biquad's transfer function evaluated at
    // that frequency.
    const auto z1 = std::polar (1.0, -2.0 * std::numbers::pi * f / sampleRate);
    const auto h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
    return 20.0 * std::log10 (std::abs (h));
}

void EqualiserResponse::at (const ParameterSnapshot& snapshot, double sampleRate, std::span<const double> frequencies,
                            std::span<double> db) noexcept
{
    const auto s = EqualiserStage::sections (EqualiserStage::targets (snapshot, sampleRate), sampleRate);
    for (size_t i = 0; i < frequencies.size() && i < db.size(); ++i)
    {
        const double f = frequencies[i];
        if (! snapshot.eqIn)
        {
            db[i] = 0.0;
            continue;
        }
        // Adding dB values multiplies the cascaded magnitudes. The high-pass is added only when
        // the stage would run it, and the saturator adds nothing because it is taken as unity
        // gain.
        double sum = magnitudeDb (s.lf, f, sampleRate) + magnitudeDb (s.mid, f, sampleRate) + magnitudeDb (s.hf, f, sampleRate)
                     + magnitudeDb (s.air, f, sampleRate);
        if (s.hpfActive)
            sum += magnitudeDb (s.hpf, f, sampleRate);
        db[i] = sum;
    }
}
} // namespace kav::engine
