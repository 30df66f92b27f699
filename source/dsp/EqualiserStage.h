#pragma once

#include "dsp/Parameters.h"

#include <cmath>
#include <limits>

namespace kav::engine
{
// The two state variables of one transposed direct form II biquad.
struct BiquadState
{
    double z1 = 0.0;
    double z2 = 0.0;
};

// Biquad coefficients, already divided by a0.
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Per-channel memory of the equaliser.
struct EqChannelState
{
    BiquadState hpf;
    BiquadState lowShelf;
    BiquadState mid;
    BiquadState highShelf;
    BiquadState air;
    double eqMix = 0.0; // follower of the eq_in switch, 0 (out) to 1 (in)
};

// Band settings gliding at block rate, shared by both channels. The start values are fixed
// numbers, so after every preparation the bands sweep in from them to the current settings.
struct SmoothedEq
{
    double hpfHz = 10.0;
    double lfGainDb = 0.0;
    double lfFreqHz = 300.0;
    double lfQ = 0.8;
    double midGainDb = 0.0;
    double midFreqHz = 4000.0;
    double midQ = 1.2;
    double hfGainDb = 0.0;
    double hfFreqHz = 10000.0;
    double hfQ = 0.8;
    double sat = 0.0;

    bool operator== (const SmoothedEq&) const = default;
};

// Runs one biquad step. A non-finite result is passed on as 0, and a state that became
// non-finite is cleared so that one bad sample cannot silence the filter for good.
inline double biquadStep (const BiquadCoefficients& c, BiquadState& s, double in) noexcept
{
    const double y = c.b0 * in + s.z1;
    s.z1 = s.z2 + c.b1 * in - c.a1 * y;
    s.z2 = c.b2 * in - c.a2 * y;
    if (! (std::isfinite (s.z1) && std::isfinite (s.z2)))
        s.z1 = s.z2 = 0.0;
    return std::isfinite (y) ? y : 0.0;
}

// Audio EQ Cookbook designs, in 64-bit.
BiquadCoefficients highPass (double f0, double sampleRate) noexcept;
BiquadCoefficients lowShelf (double f0, double gainDb, double slope, double sampleRate) noexcept;
BiquadCoefficients peaking (double f0, double gainDb, double q, double sampleRate) noexcept;
BiquadCoefficients highShelf (double f0, double gainDb, double slope, double sampleRate) noexcept;
// The fixed +1 dB air shelf at 14 kHz with a slope of 1.2.
BiquadCoefficients airShelf (double f0, double sampleRate) noexcept;

// High-pass, low shelf, peaking mid, saturator, high shelf and the fixed air shelf, crossfaded
// by eq_in. prepare() glides the settings one step and computes every coefficient; step() is
// the per-sample chain.
class EqualiserStage
{
public:
    void prepare (SmoothedEq& smoothed, const ParameterSnapshot& snapshot, double sampleRate) noexcept;
    double step (double x, EqChannelState& state) const noexcept;

    // The section's saturator for a settled amount of 0 to 12.
    static double saturate (double v, double amount) noexcept;

    // Where the band settings glide to: the snapshot's, limited as the stage runs them.
    static SmoothedEq targets (const ParameterSnapshot& snapshot, double sampleRate) noexcept;

    // The filter sections for band settings, in the order the stage runs them; a high-pass
    // below its lowest setting is left out.
    struct Sections
    {
        BiquadCoefficients hpf, lf, mid, hf, air;
        bool hpfActive = false;
    };
    static Sections sections (const SmoothedEq& settings, double sampleRate) noexcept;

    // The per-block quantities, shared by both channels.
    struct Settings
    {
        double kEq = 0.0; // one-pole coefficient of the eq_in follower, 25 ms
        double eqTarget = 1.0;
        bool eqIn = true;
        Sections sections;
        bool satActive = false;
        double kSat = 0.55; // the saturator's steepness
        double wSat = 0.15; // and its wet share
    };
    const Settings& settings() const noexcept { return s; }

private:
    // The settings the coefficients were last computed from, and at which rate: once the
    // glide has come to rest, blocks reuse them instead of recomputing the same numbers.
    SmoothedEq coefficientsFrom;
    double coefficientsRate = std::numeric_limits<double>::quiet_NaN(); // equal to no block
    Settings s;
};
} // namespace kav::engine
