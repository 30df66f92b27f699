// The stereo path against the reference: the stages' own per-sample steps, run channel by
// channel, are the oracle.
// The kernel compiled into this test as well, for its tangent.
#define KAV_STEREO_LANES 2
#include "dsp/StereoKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>

using namespace kav::engine;

namespace
{
// A test input: the sample at index n on channel 0 or 1 for a given rate, so the two channels can
// differ.
struct Signal
{
    const char* name;
    std::function<double (int n, int channel, double rate)> sample;
};

// Amplitude is 10^(dbfs/20): -20 dBFS gives 0.1, +20 gives 10 and +40 gives 100, far past full
// scale.
double sine (double dbfs, double f, int n, double rate)
{
    return std::pow (10.0, dbfs / 20.0) * std::sin (2.0 * std::numbers::pi * f * n / rate);
}

// Noise is the fractional part of a scaled sine less 0.5, so within -0.5 to 0.5; impulses fall
// every 1500 samples, on the right channel at n = 1463, 2963 and so on, 37 samples before the
// left's.
const Signal signals[] = {
    { "sine -20 dBFS", [] (int n, int c, double rate) { return sine (-20, 440 + 100 * c, n, rate); } },
    { "sine 0 dBFS", [] (int n, int c, double rate) { return sine (0, 1000 + 7 * c, n, rate); } },
    { "sine +20 dBFS", [] (int n, int c, double rate) { return sine (20, 97 + c, n, rate); } },
    { "sine +40 dBFS", [] (int n, int c, double rate) { return sine (40, 3000 - 500 * c, n, rate); } },
    { "noise", [] (int n, int c, double) { return std::sin (n * 12.9898 + c * 78.233) * 43758.5453 - std::floor (std::sin (n * 12.9898 + c * 78.233) * 43758.5453) - 0.5; } },
    { "impulses", [] (int n, int c, double) { return (n + 37 * c) % 1500 == 0 ? 1.0 : 0.0; } },
    { "dc", [] (int, int c, double) { return c == 0 ? 0.5 : -0.25; } },
    { "silence", [] (int, int, double) { return 0.0; } },
};

struct Setting
{
    const char* name;
    std::function<void (ParameterSnapshot&, int block)> apply;
};

const Setting settings[] = {
    { "defaults", [] (ParameterSnapshot&, int) {} },
    { "full chain", [] (ParameterSnapshot& s, int) {
          s.driveDb = 6; s.sat = 6; s.hpfHz = 80; s.mix = 0.8; s.outputDb = -2; s.lfGainDb = 3; s.midGainDb = -4; s.hfGainDb = 2.5; } },
    { "extremes", [] (ParameterSnapshot& s, int) {
          s.driveDb = 18; s.sat = 12; s.hpfHz = 300; s.mix = 0.5; s.outputDb = 6; s.lfGainDb = 15; s.midGainDb = -15;
          s.hfGainDb = 15; s.lfQ = 3; s.midQ = 4; s.hfQ = 0.3; s.midFreqHz = 7000; s.hfFreqHz = 15000; } },
    { "switches moving", [] (ParameterSnapshot& s, int block) {
          s.driveDb = -6; s.sat = 2;
          s.preIn = (block / 40) % 2 == 0;
          s.eqIn = (block / 60) % 2 == 0;
          s.mix = block < 100 ? 1.0 : 0.3; } },
};

// Runs one block of both paths from the same states. Returns the largest difference of the
// double-precision state the two paths leave behind, and checks the float outputs.
struct Twin
{
    double rate;
    // Any kernel's run fits here, since it shares the signature of stereo::process.
    decltype (&stereo::process) kernel;
    PreampStage preamp;
    EqualiserStage equaliser;
    SmoothedEq smoothed;
    // Both paths' states start zeroed and evolve apart, so each block compares what each path
    // carried over from the previous one.
    std::array<PreampChannelState, 2> fastPre {}, refPre {};
    std::array<EqChannelState, 2> fastEq {}, refEq {};
    std::array<float, 2> fastIn {}, fastOut {}, refIn {}, refOut {};
    double worstState = 0.0;
    long outputsDiffering = 0;
    bool ramped = false; // drive, output and mix move across each block rather than step

    void block (const ParameterSnapshot& s, std::vector<float>& left, std::vector<float>& right)
    {
        // The ramp spans the whole block when ramped, else one sample; the reference passes each
        // sample's index, or 0, to match.
        preamp.prepare (s, rate, ramped ? (int) left.size() : 1);
        equaliser.prepare (smoothed, s, rate);
        // Each sample moves a meter's level by 0.0003 of the gap to the new magnitude.
        const float k = 0.0003f;
        // The kernel works on copies while the reference rewrites left and right in place, so both
        // start from the same input.
        auto fl = left, fr = right;
        const stereo::Block fast { preamp.settings(), equaliser.settings(), fastPre, fastEq, fl.data(), fr.data(), (int) fl.size(), k, fastIn, fastOut };
        ASSERT_TRUE (stereo::canProcess (fast));
        kernel (fast);

        for (size_t c = 0; c < 2; ++c)
        {
            auto& samples = c == 0 ? left : right;
            for (int i = 0; i < (int) samples.size(); ++i)
            {
                auto& x = samples[(size_t) i];
                refIn[c] = refIn[c] + k * (std::abs (x) - refIn[c]);
                const auto y = static_cast<float> (equaliser.step (preamp.step (x, refPre[c], ramped ? i : 0), refEq[c]));
                refOut[c] = refOut[c] + k * (std::abs (y) - refOut[c]);
                x = y;
            }
        }
        for (size_t i = 0; i < left.size(); ++i)
            for (auto [fast, ref] : { std::pair { fl[i], left[i] }, { fr[i], right[i] } })
            {
                const double d = std::abs ((double) fast - (double) ref);
                // Both round the same double to float; a difference far below 1e-9 can still
                // tip the rounding by one float step.
                if (fast != ref)
                {
                    ++outputsDiffering;
                    // The allowed gap is one float step above |ref|, or 1e-9 if that is larger,
                    // with 1% slack: for ref = 1.0 the step is about 1.19e-7.
                    ASSERT_LE (d, std::max (1e-9, (double) std::nextafter (std::abs (ref), INFINITY) - std::abs (ref)) * 1.01);
                }
            }
        for (size_t c = 0; c < 2; ++c)
        {
            // The preamp's dcPrevIn and dcPrevOut and one delay value from each of the five
            // equaliser filters feed worstState, while the mix followers must match exactly.
            const double pairs[][2] = { { fastPre[c].dcPrevIn, refPre[c].dcPrevIn }, { fastPre[c].dcPrevOut, refPre[c].dcPrevOut },
                                        { fastEq[c].hpf.z1, refEq[c].hpf.z1 }, { fastEq[c].lowShelf.z2, refEq[c].lowShelf.z2 },
                                        { fastEq[c].mid.z1, refEq[c].mid.z1 }, { fastEq[c].highShelf.z1, refEq[c].highShelf.z1 },
                                        { fastEq[c].air.z2, refEq[c].air.z2 } };
            for (const auto& p : pairs)
                worstState = std::max (worstState, std::abs (p[0] - p[1]));
            ASSERT_EQ (fastPre[c].preMix, refPre[c].preMix);
            ASSERT_EQ (fastPre[c].wetMix, refPre[c].wetMix);
            ASSERT_EQ (fastEq[c].eqMix, refEq[c].eqMix);
            // The meters' followers are stepped in double rather than in float: they
            // agree to float rounding.
            ASSERT_NEAR (fastIn[c], refIn[c], 1e-5 * refIn[c] + 1e-30);
            ASSERT_NEAR (fastOut[c], refOut[c], 1e-5 * refOut[c] + 1e-30);
        }
    }
};
} // namespace

TEST (StereoPath, MatchesTheReferenceWithin1e9OfFullScale)
{
    // Every copy of the kernel this processor can run, which includes the one process() picks.
    ASSERT_FALSE (stereo::kernels().empty());
    // Every kernel, three rates, four settings and eight signals, each run for 160 blocks.
    for (const auto& kernel : stereo::kernels())
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& setting : settings)
            for (const auto& signal : signals)
            {
                SCOPED_TRACE (std::string (setting.name) + ", " + signal.name + ", " + std::to_string ((int) rate)
                              + ", " + kernel.name);
                Twin twin { rate, kernel.run };
                // n runs on across blocks, so each signal continues unbroken over block
                // boundaries.
                int n = 0;
                for (int b = 0; b < 160; ++b)
                {
                    ParameterSnapshot s;
                    setting.apply (s, b);
                    // b = 0 gives 1 sample, b = 1 gives 38, and b = 9 gives 1 + 333 % 300 = 34.
                    const int length = 1 + (b * 37) % 300; // odd sizes, chunk boundaries and all
                    std::vector<float> left ((size_t) length), right ((size_t) length);
                    for (int i = 0; i < length; ++i, ++n)
                    {
                        left[(size_t) i] = (float) signal.sample (n, 0, rate);
                        right[(size_t) i] = (float) signal.sample (n, 1, rate);
                    }
                    twin.block (s, left, right);
                    // An ASSERT inside Twin::block only leaves that function, so the test checks
                    // for a fatal failure itself and stops.
                    if (HasFatalFailure())
                        return;
                }
                EXPECT_LE (twin.worstState, 1e-9);
            }
}

// Drive, output and mix moving across every block, as automation moves them, and auto gain
// turning on and off, with the rest of the chain engaged: the kernel's ramps against the
// per-sample steps'.
TEST (StereoPath, RampsMatchTheReference)
{
    for (const auto& kernel : stereo::kernels())
        for (const auto& signal : { signals[1], signals[4] })
        {
            SCOPED_TRACE (std::string (signal.name) + ", " + kernel.name);
            Twin twin { 48000.0, kernel.run };
            twin.ramped = true;
            int n = 0;
            for (int b = 0; b < 200; ++b)
            {
                ParameterSnapshot s;
                s.sat = 6; s.hpfHz = 80; s.lfGainDb = 3; s.hfGainDb = 2.5;
                // Drive swings between -18 and 18 dB; output spends three blocks of every seven at
                // -12 dB and four at +4; mix is 1 for 25 blocks of every 50, else 0.2 to 0.32; the
                // preamp is out for blocks 150 to 170; auto gain is on in the second half of every
                // 60 blocks.
                s.driveDb = 18.0 * std::sin (b * 0.3);
                s.outputDb = b % 7 < 3 ? -12.0 : 4.0;
                s.mix = b % 50 < 25 ? 1.0 : 0.2 + 0.01 * (b % 13);
                s.preIn = b < 150 || b > 170;
                s.autoGain = b % 60 >= 30;
                const int length = 1 + (b * 53) % 200;
                std::vector<float> left ((size_t) length), right ((size_t) length);
                for (int i = 0; i < length; ++i, ++n)
                {
                    left[(size_t) i] = (float) signal.sample (n, 0, 48000.0);
                    right[(size_t) i] = (float) signal.sample (n, 1, 48000.0);
                }
                twin.block (s, left, right);
                if (HasFatalFailure())
                    return;
            }
            EXPECT_LE (twin.worstState, 1e-9);
        }
}

TEST (StereoPath, TakesOnlyFiniteBlocksWithFollowersInStep)
{
    // Zeroed states and default stages give a block canProcess accepts; each fault below is undone
    // before the next, so each refusal has a single cause.
    std::array<PreampChannelState, 2> pre {};
    std::array<EqChannelState, 2> eq {};
    std::vector<float> l (100, 0.1f), r (100, -0.1f);
    std::array<float, 2> in {}, out {};
    const PreampStage preamp;
    const EqualiserStage equaliser;
    const stereo::Block block { preamp.settings(), equaliser.settings(), pre, eq, l.data(), r.data(), 100, 0.001f, in, out };
    EXPECT_TRUE (stereo::canProcess (block));
    r[57] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (stereo::canProcess (block));
    r[57] = 0.0f;
    // An infinity on the very last sample is refused as well as the NaN mid-block.
    l[99] = -std::numeric_limits<float>::infinity();
    EXPECT_FALSE (stereo::canProcess (block));
    l[99] = 0.0f;
    // The right channel's wetMix at 0.5 while the left's stays zeroed puts the channels' followers
    // out of step.
    pre[1].wetMix = 0.5;
    EXPECT_FALSE (stereo::canProcess (block));
}

// The kernel's own tangent, as the copy built with this test's flags computes it (the portable
// copy); the wider copies' tangents answer to the oracle above through their whole kernels.
TEST (StereoPath, TangentIsAccurate)
{
    using namespace kav::engine::stereo;
    // Largest absolute error, and largest error in units of the spacing of doubles just above
    // |tanh|.
    double worstAbsolute = 0.0, worstUlps = 0.0;
    std::mt19937_64 random (1);
    std::uniform_real_distribution<double> wide (-25.0, 25.0), narrow (-1.0, 1.0);
    for (int i = 0; i < 200000; ++i)
    {
        // Aligned to lanes times the 8 bytes of a double for the vector load.
        alignas (8 * lanes) double values[lanes];
        double in[lanes];
        // Even lanes take arguments in -25 to 25; odd lanes take -1 to 1 scaled by 10^-(i % 12),
        // down to 1e-11, where tanh nearly equals its argument.
        for (int lane = 0; lane < lanes; ++lane)
            in[lane] = values[lane] = lane % 2 == 0 ? wide (random) : narrow (random) * std::pow (10.0, -(i % 12));
        const Vector x = load<Vector> (values);
        // tanhOfHalf of 2x is tanh(x), compared with std::tanh of the same input.
        store (values, tanhOfHalf (x + x));
        for (int lane = 0; lane < lanes; ++lane)
        {
            const double ref = std::tanh (in[lane]);
            const double err = std::abs (values[lane] - ref);
            worstAbsolute = std::max (worstAbsolute, err);
            // Zero inputs are left out of the ULP measure: the spacing above 0 is the smallest
            // denormal, which would turn any error into a huge ratio.
            if (in[lane] != 0.0)
                worstUlps = std::max (worstUlps, err / (std::nextafter (std::abs (ref), 2.0) - std::abs (ref)));
        }
    }
    EXPECT_LE (worstAbsolute, 4.5e-16);
    EXPECT_LE (worstUlps, 4.0);
}
