/*
 * Builds and runs the equaliser chain: a high-pass, a low shelf, a mid peak, a saturator, a high
 * shelf and a fixed air shelf. prepare clamps the snapshot to targets and glides a smoothed set
 * toward them. It rebuilds coefficients and the saturator curve only when that set or the sample
 * rate changes. step must come after prepare, since it reads the state that prepare writes. Per
 * sample and channel, step crossfades between the dry input and the filtered signal.
 */
#include "dsp/EqualiserStage.h"

#include <algorithm>
#include <cmath>

namespace kav::engine
{
namespace
{
constexpr double twoPi = 6.283185307179586;

struct Angle
{
    double cs, sn;
};

Angle angleOf (double f0, double sampleRate) noexcept
{
    // w0 is the centre frequency in radians per sample.
    const double w0 = twoPi * f0 / sampleRate;
    return { std::cos (w0), std::sin (w0) };
}

BiquadCoefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    // Dividing by a0 makes the leading feedback coefficient 1, so only five coefficients are kept.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

// The terms a shelf needs from its gain and slope: A, A + 1, A - 1, the square root of the
// slope term and 2 sqrt(A). Passed in precomputed for the fixed air shelf.
struct ShelfTerms
{
    double A, ap1, am1, slopeRoot, twoSqrtA;
};

ShelfTerms shelfTerms (double gainDb, double slope) noexcept
{
    // A is the square root of the linear gain: +6 dB gives A ≈ 1.413.
    const double A = std::pow (10.0, gainDb / 40.0);
    // With slope 1 the slope term is sqrt(2). Smaller slopes enlarge it, so the 0.1 floor gives
    // sqrt(9(A + 1/A) + 2).
    return { A, A + 1.0, A - 1.0, std::sqrt ((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0), 2.0 * std::sqrt (A) };
}

BiquadCoefficients highShelfFrom (const ShelfTerms& t, Angle w) noexcept
{
    const double alpha = (w.sn / 2.0) * t.slopeRoot;
    const double beta = t.twoSqrtA * alpha;
    return normalise (t.A * (t.ap1 + t.am1 * w.cs + beta),
                      -2.0 * t.A * (t.am1 + t.ap1 * w.cs),
                      t.A * (t.ap1 + t.am1 * w.cs - beta),
                      t.ap1 - t.am1 * w.cs + beta,
                      2.0 * (t.am1 - t.ap1 * w.cs),
                      t.ap1 - t.am1 * w.cs - beta);
}
} // namespace

BiquadCoefficients highPass (double f0, double sampleRate) noexcept
{
    const auto w = angleOf (f0, sampleRate);
    // alpha = sin(w0) / 2 matches the form sin(w0) / (2Q) with Q = 1.
    const double alpha = w.sn / 2.0;
    // b0 + b1 + b2 = 0, so the gain at DC is zero.
    return normalise ((1.0 + w.cs) / 2.0, -(1.0 + w.cs), (1.0 + w.cs) / 2.0, 1.0 + alpha, -2.0 * w.cs, 1.0 - alpha);
}

BiquadCoefficients lowShelf (double f0, double gainDb, double slope, double sampleRate) noexcept
{
    const auto t = shelfTerms (gainDb, slope);
    const auto w = angleOf (f0, sampleRate);
    const double alpha = (w.sn / 2.0) * t.slopeRoot;
    const double beta = t.twoSqrtA * alpha;
    return normalise (t.A * (t.ap1 - t.am1 * w.cs + beta),
                      2.0 * t.A * (t.am1 - t.ap1 * w.cs),
                      t.A * (t.ap1 - t.am1 * w.cs - beta),
                      t.ap1 + t.am1 * w.cs + beta,
                      -2.0 * (t.am1 + t.ap1 * w.cs),
                      t.ap1 + t.am1 * w.cs - beta);
}

BiquadCoefficients peaking (double f0, double gainDb, double q, double sampleRate) noexcept
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const auto w = angleOf (f0, sampleRate);
    // Multiplying alpha by A above and dividing by A below makes the magnitude at f0 equal A², the
    // full linear gain.
    const double alpha = w.sn / (2.0 * q);
    return normalise (1.0 + alpha * A, -2.0 * w.cs, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * w.cs, 1.0 - alpha / A);
}

BiquadCoefficients highShelf (double f0, double gainDb, double slope, double sampleRate) noexcept
{
    return highShelfFrom (shelfTerms (gainDb, slope), angleOf (f0, sampleRate));
}

BiquadCoefficients airShelf (double f0, double sampleRate) noexcept
{
    // +1 dB, slope 1.2: the terms are constants, written out so that no pow or sqrt runs.
    constexpr ShelfTerms air { 1.0592537251772889, 2.059253725177289, 0.059253725177288885,
                               1.290780474398906, 2.0584010543888565 };
    // The terms match shelfTerms(1.0, 1.2): 10^(1/40) ≈ 1.05925, and sqrt((A + 1/A)(1/1.2 − 1) +
    // 2) ≈ 1.29078.
    return highShelfFrom (air, angleOf (f0, sampleRate));
}

namespace
{
// Steepness and wet share of the section's saturator for an amount of 0 to 12.
struct SatCurve
{
    double k, w;
};

SatCurve satCurve (double amount) noexcept
{
    const double u = amount / 12.0;
    // Amount 0 gives k 0.55 and w 0.15, amount 12 gives k 2 and w 0.8, and amount 6 gives k 1.275
    // and w 0.475.
    return { 0.55 + 1.45 * u, 0.15 + 0.65 * u };
}

double applySat (double v, double k, double w) noexcept
{
    // tanh(kv)/k ≈ v for small v, so quiet signals pass at unity gain whatever k and w are, which
    // is why the response treats the saturator as unity.
    return v * (1.0 - w) + w * std::tanh (k * v) / k;
}
} // namespace

double EqualiserStage::saturate (double v, double amount) noexcept
{
    const auto c = satCurve (limited (amount, parameter ("sat")));
    return applySat (v, c.k, c.w);
}

SmoothedEq EqualiserStage::targets (const ParameterSnapshot& snapshot, double sampleRate) noexcept
{
    // The shelves' slopes may go below their controls' ranges, down to a floor of their own.
    static constexpr double slopeFloor = 0.1;
    // Only the upper bound comes from the control; the lower bound is the 0.1 floor, not the
    // control's minimum.
    const auto slope = [] (double value, const ParameterInfo& p) { return std::clamp (value, slopeFloor, static_cast<double> (p.max)); };
    SmoothedEq t;
    // Capped at 0.45 of the rate and the control's maximum, with no lower limit here; sections
    // later applies a 5 Hz floor.
    t.hpfHz = std::min ({ snapshot.hpfHz, 0.45 * sampleRate, static_cast<double> (parameter ("hpf").max) });
    t.lfGainDb = limited (snapshot.lfGainDb, parameter ("lf_gain"));
    t.lfFreqHz = limited (snapshot.lfFreqHz, parameter ("lf_freq"));
    t.lfQ = slope (snapshot.lfQ, parameter ("lf_q"));
    t.midGainDb = limited (snapshot.midGainDb, parameter ("mid_gain"));
    t.midFreqHz = limited (snapshot.midFreqHz, parameter ("mid_freq"));
    t.midQ = limited (snapshot.midQ, parameter ("mid_q"));
    t.hfGainDb = limited (snapshot.hfGainDb, parameter ("hf_gain"));
    t.hfFreqHz = limited (snapshot.hfFreqHz, parameter ("hf_freq"));
    t.hfQ = slope (snapshot.hfQ, parameter ("hf_q"));
    t.sat = limited (snapshot.sat, parameter ("sat"));
    return t;
}

EqualiserStage::Sections EqualiserStage::sections (const SmoothedEq& g, double sampleRate) noexcept
{
    // Every section frequency is kept below 0.49 of the rate: 21609 Hz at 44.1 kHz, so the 14 kHz
    // air shelf is untouched there.
    const double nyq = 0.49 * sampleRate;
    return { highPass (std::min (nyq, std::max (g.hpfHz, 5.0)), sampleRate),
             lowShelf (std::min (nyq, g.lfFreqHz), g.lfGainDb, g.lfQ, sampleRate),
             peaking (std::min (nyq, g.midFreqHz), g.midGainDb, g.midQ, sampleRate),
             highShelf (std::min (nyq, g.hfFreqHz), g.hfGainDb, g.hfQ, sampleRate),
             airShelf (std::min (nyq, 14000.0), sampleRate),
             g.hpfHz >= 19.99 };
}

void EqualiserStage::prepare (SmoothedEq& g, const ParameterSnapshot& snapshot, double sampleRate) noexcept
{
    s.eqIn = snapshot.eqIn;
    s.eqTarget = snapshot.eqIn ? 1.0 : 0.0;

    // Each call moves a value 20% of the remaining distance: from 100 toward 200 it goes 120, 136,
    // 148.8.
    const auto glide = [] (double& field, double target) { field = field + 0.2 * (target - field); };
    const auto t = targets (snapshot, sampleRate);
    glide (g.hpfHz, t.hpfHz);
    glide (g.lfGainDb, t.lfGainDb);
    glide (g.lfFreqHz, t.lfFreqHz);
    glide (g.lfQ, t.lfQ);
    glide (g.midGainDb, t.midGainDb);
    glide (g.midFreqHz, t.midFreqHz);
    glide (g.midQ, t.midQ);
    glide (g.hfGainDb, t.hfGainDb);
    glide (g.hfFreqHz, t.hfFreqHz);
    glide (g.hfQ, t.hfQ);
    glide (g.sat, t.sat);

    // Equal smoothed values and rate mean the stored coefficients still hold, so the exp and trig
    // work is skipped.
    if (g == coefficientsFrom && sampleRate == coefficientsRate)
        return;
    coefficientsFrom = g;
    coefficientsRate = sampleRate;

    // One-pole coefficient for a 25 ms time constant: at 48 kHz, 1 − e^(−1/1200) ≈ 0.000833 per
    // sample.
    s.kEq = 1.0 - std::exp (-1.0 / (0.025 * sampleRate));
    s.sections = sections (g, sampleRate);

    const double amount = limited (g.sat, parameter ("sat"));
    const auto curve = satCurve (amount);
    s.kSat = curve.k;
    s.wSat = curve.w;
    // Near-zero amounts bypass the saturator, since amount 0 would still mix in 15% tanh.
    s.satActive = amount > 0.0001;
}

double EqualiserStage::step (double x, EqChannelState& state) const noexcept
{
    state.eqMix = state.eqMix + s.kEq * (s.eqTarget - state.eqMix);

    // Once the equaliser is out and the fade has reached 1e-6, the input passes straight through,
    // and the filter states stop updating.
    if (! s.eqIn && state.eqMix <= 0.000001)
        return x;

    const auto& b = s.sections;
    double v = x;
    if (b.hpfActive)
        v = biquadStep (b.hpf, state.hpf, v);
    v = biquadStep (b.lf, state.lowShelf, v);
    v = biquadStep (b.mid, state.mid, v);
    if (s.satActive)
        v = applySat (v, s.kSat, s.wSat);
    v = biquadStep (b.hf, state.highShelf, v);
    v = biquadStep (b.air, state.air, v);
    // Linear crossfade, so switching the equaliser in or out fades over the 25 ms time constant
    // instead of jumping.
    return x * (1.0 - state.eqMix) + state.eqMix * v;
}
} // namespace kav::engine
