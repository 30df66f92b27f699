/*
 * Runs the preamp one block at a time: prepare() rebuilds the gains, saturator curve and one-pole
 * coefficients only when the snapshot's inputs or the rate change, and sets a linear ramp from the
 * previous block's final gains. step() takes its frame's ramped gains, advances the pre_in and mix
 * followers, then saturates, DC-blocks, limits and blends. prepare() must run before each block's
 * steps.
 */
#include "dsp/PreampStage.h"

#include <algorithm>
#include <cmath>

namespace kav::engine
{
double PreampStage::curveA (double amount) noexcept
{
    return 0.038 * std::sqrt (std::max (1.0 + 1.05 * amount, 0.0001));
}

double PreampStage::curveH (double amount) noexcept
{
    return 0.015 * std::clamp (0.24 + 0.05 * amount, 0.0, 1.0);
}

void PreampStage::prepare (const ParameterSnapshot& snapshot, double sampleRate, int frames) noexcept
{
    // A new rate starts afresh: there is no previous block to move from.
    const bool sameRate = sampleRate == from.sampleRate;
    // Taken from end() before anything is recomputed, so it holds the previous block's final
    // gains; the early return below leaves ramping off.
    s.rampFrom = s.end();
    s.rampFrames = std::max (frames, 1);
    s.ramping = false;

    const Inputs inputs { snapshot.preIn, snapshot.autoGain, snapshot.driveDb, snapshot.outputDb, snapshot.mix, sampleRate };
    if (inputs == from)
        return;
    from = inputs;

    s.kPre = 1.0 - std::exp (-1.0 / (0.03 * sampleRate));
    // At 48 kHz the pole is about exp(-0.000916), roughly 0.99908.
    s.pole = std::exp (-43.982297150257104 / std::max (sampleRate, 1.0)); // 7 Hz corner
    s.preIn = snapshot.preIn;
    s.preTarget = snapshot.preIn ? 1.0 : 0.0;
    s.mixTarget = std::clamp (snapshot.mix, 0.0, 1.0);

    constexpr const auto& drive = parameter ("drive");
    const double d = limited (snapshot.driveDb, drive);
    const double amount = std::abs (d) / drive.max;
    s.gDrive = std::pow (10.0, d / 20.0);
    s.gOut = std::pow (10.0, limited (snapshot.outputDb, parameter ("output")) / 20.0);
    s.a = curveA (amount);
    s.h = curveH (amount);
    s.autoShare = snapshot.autoGain ? 1.0 : 0.0;
    // Ramps only at an unchanged rate, over more than one frame, and when the gains actually
    // moved.
    s.ramping = sameRate && s.rampFrames > 1 && s.end() != s.rampFrom;
}

double PreampStage::saturate (double xd, double a, double h) noexcept
{
    const double t = std::tanh (a * xd);
    // For small inputs tanh(a xd) / a is about xd, so quiet signals pass at unity gain.
    return t / a + h * t * t / std::max (a, 0.000000001);
}

double PreampStage::softCeiling (double y) noexcept
{
    const double n = y / ceilingScale;
    if (std::abs (n) < 0.7)
        return y;
    // At n = 1 this gives 0.7 + 0.3 tanh(1), about 0.928 of ceilingScale, and it never reaches the
    // full scale.
    const double magnitude = ceilingScale * (0.7 + 0.3 * std::tanh ((std::abs (n) - 0.7) / 0.3));
    return n < 0.0 ? -magnitude : magnitude;
}

double PreampStage::step (double x, PreampChannelState& state, int frame) const noexcept
{
    const Gains g = s.at (frame);
    state.preMix = state.preMix + s.kPre * (s.preTarget - state.preMix);
    state.wetMix = state.wetMix + s.kPre * (g.mixTarget - state.wetMix);

    // The followers have already stepped, so they keep moving while the stage is bypassed.
    if (! s.preIn && state.preMix <= 0.000001)
        return x;

    const double sat = saturate (x * g.gDrive, g.a, g.h);

    double y = (sat - state.dcPrevIn) + s.pole * state.dcPrevOut;
    state.dcPrevIn = sat;
    state.dcPrevOut = y;

    // A non-finite input would otherwise live on in the blocker's memory for good.
    if (! std::isfinite (state.dcPrevIn) || ! std::isfinite (state.dcPrevOut))
        state.dcPrevIn = state.dcPrevOut = 0.0;

    y = softCeiling (y);

    const double wet = g.wetGain() * y;
    const double m = x * (1.0 - state.wetMix) + state.wetMix * wet;
    return x * (1.0 - state.preMix) + state.preMix * m;
}
} // namespace kav::engine
