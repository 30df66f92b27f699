#pragma once

#include "dsp/Parameters.h"

#include <limits>

namespace kav::engine
{
// Per-channel memory of the preamp.
struct PreampChannelState
{
    double dcPrevIn = 0.0;  // saturator output of the previous processed sample
    double dcPrevOut = 0.0; // DC blocker output of the previous processed sample
    double preMix = 0.0;    // follower of the pre_in switch, 0 (out) to 1 (in)
    double wetMix = 0.0;    // follower of the mix control, 0 (all input) to 1 (all processed)
};

// Drive gain, tanh saturator with a weak even-order term, 7 Hz DC blocker, soft ceiling
// 30 dB above full scale and output gain, blended with the input by mix and crossfaded by pre_in.
// With auto gain on, the processed share is also trimmed by the inverse of the drive gain, so
// that small signals leave at the level they came in whatever the drive: the drive then changes
// the saturation's character and the compression of loud passages, not the level.
// prepare() runs once per block and holds every exponential; step() runs per sample.
//
// drive, output and mix move linearly across a block from where the previous block left them,
// so that automation and controller steps are not heard as a staircase: prepare() is told the
// block's length in frames (1 makes a change a step at the first frame), and step() which frame
// of the block it works on.
class PreampStage
{
public:
    void prepare (const ParameterSnapshot& snapshot, double sampleRate, int frames = 1) noexcept;
    double step (double x, PreampChannelState& state, int frame = 0) const noexcept;

    // The saturator curve and the soft ceiling on their own, for the stage and its tests.
    static double saturate (double xd, double a, double h) noexcept;
    static double softCeiling (double y) noexcept;

    // a and h of the saturator for a drive amount 0 to 1.
    static double curveA (double amount) noexcept;
    static double curveH (double amount) noexcept;

    static constexpr double ceilingScale = 31.622776601683793; // 10^(30/20)

    // What drive, output and mix make of the stage at one frame.
    struct Gains
    {
        double gDrive = 1.0;
        double a = 0.038;       // where the saturator's tanh bends
        double h = 0.0;         // weight of its even-order term
        double gOut = 1.0;
        double mixTarget = 1.0;
        double autoShare = 0.0; // how far auto gain is on: 0 off, 1 on, between while it turns
        bool operator== (const Gains&) const = default;

        // The gain of the processed share: the output gain, trimmed by the drive gain as far as
        // auto gain is on. Exactly the output gain while it is off.
        double wetGain() const noexcept
        {
            return autoShare <= 0.0 ? gOut : gOut * ((1.0 - autoShare) + autoShare / gDrive);
        }
    };

    // The per-block quantities, shared by both channels.
    struct Settings
    {
        double kPre = 0.0;      // one-pole coefficient of the followers, 30 ms
        double pole = 0.0;      // the DC blocker's pole, 7 Hz
        double preTarget = 1.0;
        double mixTarget = 1.0;
        double gDrive = 1.0;
        double gOut = 1.0;
        double a = 0.038;       // where the saturator's tanh bends
        double h = 0.0;         // weight of its even-order term
        double autoShare = 0.0;
        bool preIn = true;
        // Where the previous block left the gains, and over how many frames they move from
        // there to the values above; ramping only when they differ.
        Gains rampFrom;
        int rampFrames = 1;
        bool ramping = false;

        Gains end() const noexcept { return { gDrive, a, h, gOut, mixTarget, autoShare }; }
        // The gains at a frame of the block: from rampFrom, one step on at the first frame, to
        // end() at the last.
        Gains at (int frame) const noexcept
        {
            if (! ramping || frame + 1 >= rampFrames)
                return end();
            const double t = static_cast<double> (frame + 1) / static_cast<double> (rampFrames);
            const auto lerp = [t] (double from, double to) { return from + (to - from) * t; };
            return { lerp (rampFrom.gDrive, gDrive), lerp (rampFrom.a, a), lerp (rampFrom.h, h), lerp (rampFrom.gOut, gOut),
                     lerp (rampFrom.mixTarget, mixTarget), lerp (rampFrom.autoShare, autoShare) };
        }
    };
    const Settings& settings() const noexcept { return s; }

private:
    // What the settings were last computed from: a block with the same values reuses them,
    // which keeps the exponentials and powers out of the blocks where nothing moves.
    struct Inputs
    {
        bool preIn, autoGain;
        double driveDb, outputDb, mix, sampleRate;
        bool operator== (const Inputs&) const = default;
    };
    Inputs from { true, false, 0.0, 0.0, 1.0, std::numeric_limits<double>::quiet_NaN() }; // equal to no block
    Settings s;
};
} // namespace kav::engine
