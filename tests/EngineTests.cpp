// The preamp and equaliser stages, driven directly and through the processor, against the
// reference figures of the design.
#include "ProcessorFixture.h"

#include "dsp/EqualiserStage.h"
#include "dsp/PreampStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace kav::engine;

namespace
{
constexpr double pi = std::numbers::pi;

// True when value, rounded to the decimals that expected is written with, equals expected.
::testing::AssertionResult roundsTo (double value, double expected, int decimals)
{
    // Scaling by 10^decimals puts one unit of the last written decimal at 1, so a scaled
    // difference of at most half a unit means the value rounds to expected; for example, with 2
    // decimals 0.904 against 0.90 gives 0.4 and passes, while 0.906 gives 0.6 and fails. The 1e-9
    // lets a difference sitting exactly on the half unit pass despite floating-point error.
    const double scale = std::pow (10.0, decimals);
    if (std::abs (value * scale - expected * scale) <= 0.5 + 1e-9)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << value << " does not round to " << expected;
}

// Rounds to three significant digits, the precision of the saturator and ceiling tables.
double threeDigits (double v)
{
    // log10 of zero would be minus infinity, so zero is returned before the scale is worked out.
    if (v == 0.0)
        return 0.0;
    // The scale moves the third significant digit to the units place: 28.63 has floor(log10) = 1,
    // scale 10, round(286.3) = 286, giving 28.6; 0.1234 has floor(log10) = -1, scale 1000, giving
    // 0.123.
    const double scale = std::pow (10.0, 2 - std::floor (std::log10 (std::abs (v))));
    return std::round (v * scale) / scale;
}

double magnitudeDb (const BiquadCoefficients& c, double f, double sampleRate)
{
    // z1 is z to the minus one on the unit circle at f, so h is the biquad's transfer function
    // with a0 taken as 1 and the feedback terms added in the denominator.
    const auto z1 = std::polar (1.0, -2.0 * pi * f / sampleRate);
    const auto h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
    return 20.0 * std::log10 (std::abs (h));
}

// Amplitude of the component at f in x over a whole number of its cycles.
double amplitudeAt (const std::vector<double>& x, double f, double sampleRate)
{
    // A single-bin DFT; the factor 2/N turns the bin's magnitude into the sine's peak amplitude.
    // For example, a 0.25 sine at 1000 Hz over 48000 samples at 48 kHz sums to 6000, and
    // 2·6000/48000 gives back 0.25. It is exact only over whole cycles, where the
    // negative-frequency image cancels.
    std::complex<double> sum;
    for (size_t n = 0; n < x.size(); ++n)
        sum += x[n] * std::polar (1.0, -2.0 * pi * f * static_cast<double> (n) / sampleRate);
    return 2.0 * std::abs (sum) / static_cast<double> (x.size());
}

double mean (const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v;
    // For an empty x this divides 0 by 0 and gives NaN.
    return sum / static_cast<double> (x.size());
}

// An equaliser stage settled on a snapshot: the glide has run its course.
struct SettledEq
{
    explicit SettledEq (const ParameterSnapshot& s, double rate = 48000.0)
        : snapshot (s), sampleRate (rate)
    {
        // smoothed carries the glide from one prepare to the next. Each call moves it a fifth of
        // the way to the snapshot, so after 200 calls the remaining distance is 0.8^200, about
        // 4e-20 of the start.
        for (int i = 0; i < 200; ++i)
            stage.prepare (smoothed, snapshot, sampleRate);
    }

    // Gain in dB of the whole stage for a sine at f, measured over one second after two
    // seconds of settling.
    double measuredGainDb (double f)
    {
        // A fresh filter state for each call, so every frequency is measured from silence and not
        // from the previous measurement's memory.
        EqChannelState state;
        std::vector<double> out;
        // For a whole-number f, one second holds whole cycles, as amplitudeAt needs; the two
        // seconds before it let the filters' transients die away.
        const int settle = static_cast<int> (2 * sampleRate), length = static_cast<int> (sampleRate);
        for (int n = 0; n < settle + length; ++n)
        {
            // No prepare runs inside the loop, so the settled coefficients stay fixed for all
            // three seconds; the input amplitude 0.25 is the one divided out below to turn the
            // result into a gain.
            const double y = stage.step (0.25 * std::sin (2.0 * pi * f * n / sampleRate), state);
            if (n >= settle)
                out.push_back (y);
        }
        return 20.0 * std::log10 (amplitudeAt (out, f, sampleRate) / 0.25);
    }

    ParameterSnapshot snapshot;
    double sampleRate;
    SmoothedEq smoothed;
    EqualiserStage stage;
};

// A preamp stage with both followers already at their targets.
struct SettledPreamp
{
    explicit SettledPreamp (const ParameterSnapshot& s, double rate = 48000.0)
    {
        // prepare only sets targets; the two followers are then placed on them directly so that no
        // fade colours the measurement. mix is clamped like the stage's own target, so a mix of 7
        // puts wetMix at 1.
        stage.prepare (s, rate);
        state.preMix = s.preIn ? 1.0 : 0.0;
        state.wetMix = std::clamp (s.mix, 0.0, 1.0);
    }

    std::vector<double> sine (double amplitude, double f, int length, double rate = 48000.0)
    {
        std::vector<double> out;
        for (int n = 0; n < length; ++n)
            out.push_back (stage.step (amplitude * std::sin (2.0 * pi * f * n / rate), state));
        return out;
    }

    PreampStage stage;
    PreampChannelState state;
};

ParameterSnapshot snapshotWith (std::function<void (ParameterSnapshot&)> edit)
{
    // A default snapshot with only the fields the lambda touches changed, so each test states just
    // the settings it depends on.
    ParameterSnapshot s;
    edit (s);
    return s;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Preamp

TEST (Preamp, SaturatorCurveMatchesTheReferenceTable)
{
    struct Row
    {
        double xd, atAmount0, atAmount1;
    };
    const Row rows[] = { { 0.1, 0.100, 0.100 }, { 1.0, 1.00, 1.00 },    { -1.0, -1.00, -1.00 }, { 10, 9.56, 9.14 },
                         { -10, -9.53, -9.10 }, { 30, 21.5, 17.1 },     { 100, 26.4, 18.5 },
                         // a full-scale sine driven by +18 dB: mild compression, below the ceiling
                         { 7.943, NAN, 7.50 }, { -7.943, NAN, -7.47 } };
    // Three significant digits, values near 1 to two decimals.
    const auto written = [] (double v) { return std::abs (v) < 10.0 ? 2 : 1; };
    for (const auto& row : rows)
    {
        // Rows with NaN at amount 0 are checked only at amount 1.
        if (! std::isnan (row.atAmount0))
        {
            EXPECT_TRUE (roundsTo (PreampStage::saturate (row.xd, PreampStage::curveA (0), PreampStage::curveH (0)), row.atAmount0, written (row.atAmount0))) << row.xd;
        }
        EXPECT_TRUE (roundsTo (PreampStage::saturate (row.xd, PreampStage::curveA (1), PreampStage::curveH (1)), row.atAmount1, written (row.atAmount1))) << row.xd;
    }
}

TEST (Preamp, SoftCeilingMatchesTheReferenceTable)
{
    // Inputs at or below the ceiling's knee must come back exactly unchanged, not just to three
    // digits.
    EXPECT_EQ (PreampStage::softCeiling (20.0), 20.0);
    EXPECT_EQ (PreampStage::softCeiling (-22.0), -22.0);
    // Negative inputs mirror the positive ones, and even 1e300 stays at 31.6, so the ceiling holds
    // for any finite input.
    const std::pair<double, double> rows[] = { { 25, 24.9 }, { 30, 28.6 }, { 40, 31.2 }, { -40, -31.2 }, { 100, 31.6 }, { 1e300, 31.6 } };
    for (auto [in, out] : rows)
        EXPECT_EQ (threeDigits (PreampStage::softCeiling (in)), out) << in;
}

TEST (Preamp, SwitchedOutIsBitExactPassThroughAfterTheFade)
{
    PreampStage stage;
    PreampChannelState state;
    stage.prepare (snapshotWith ([] (auto& s) { s.driveDb = 12; }), 48000.0);
    juce::Random random (3);
    // A tenth of a second with the preamp in fills the DC blocker's memory with non-zero values,
    // so the freeze checked below is observable.
    for (int n = 0; n < 4800; ++n)
        stage.step (random.nextDouble() - 0.5, state);

    stage.prepare (snapshotWith ([] (auto& s) { s.preIn = false; s.driveDb = 12; }), 48000.0);
    // One second switched out lets the fade finish before the bit-exact check starts.
    for (int n = 0; n < 48000; ++n)
        stage.step (random.nextDouble() - 0.5, state);
    // A copy of the whole state, to show that passing samples through leaves the blocker's memory
    // untouched.
    const auto frozen = state;
    for (int n = 0; n < 4800; ++n)
    {
        const double x = random.nextDouble() - 0.5;
        ASSERT_EQ (stage.step (x, state), x);
    }
    EXPECT_EQ (state.dcPrevIn, frozen.dcPrevIn);
    EXPECT_EQ (state.dcPrevOut, frozen.dcPrevOut);
}

TEST (Preamp, MixAtZeroTendsToTheInputWhateverDriveAndOutput)
{
    for (auto [drive, output] : { std::pair { 18.0, 6.0 }, { -18.0, -18.0 }, { 6.0, 0.0 } })
    {
        SettledPreamp p (snapshotWith ([&] (auto& s) { s.driveDb = drive; s.outputDb = output; }));
        p.sine (0.8, 100, 4800);
        // The same drive and output, now with mix at 0; the one second that follows lets the wet
        // follower fall from its settled value to zero.
        p.stage.prepare (snapshotWith ([&] (auto& s) { s.driveDb = drive; s.outputDb = output; s.mix = 0; }), 48000.0);
        p.sine (0.8, 100, 48000);
        for (int n = 0; n < 480; ++n)
        {
            const double x = 0.8 * std::sin (2.0 * pi * 100 * n / 48000.0);
            // Within 1e-9 of the input for every pair shows that neither drive nor output gain
            // leaks through once the wet share is gone.
            EXPECT_NEAR (p.stage.step (x, p.state), x, 1e-9) << drive << " dB drive";
        }
    }
}

TEST (Preamp, FullScaleSineAtUnityKeepsItsLevelAndCarriesNoDc)
{
    SettledPreamp p ({});
    // The first second is warm-up; only the second second is measured.
    p.sine (1.0, 1000, 48000);
    const auto out = p.sine (1.0, 1000, 48000);
    EXPECT_NEAR (20.0 * std::log10 (amplitudeAt (out, 1000, 48000)), 0.0, 0.01);
    // The mean over whole cycles of a sine is zero, so anything left is DC added by the stage.
    EXPECT_LT (std::abs (mean (out)), 1e-5);
}

TEST (Preamp, OutputGainScalesOnlyTheProcessedShare)
{
    // +6 dB of output after -18 dB of drive: 12 dB below the input.
    SettledPreamp p (snapshotWith ([] (auto& s) { s.driveDb = -18; s.outputDb = 6; }));
    p.sine (0.5, 1000, 48000);
    const auto out = p.sine (0.5, 1000, 48000);
    EXPECT_NEAR (20.0 * std::log10 (amplitudeAt (out, 1000, 48000) / 0.5), -12.0, 0.01);
}

TEST (Preamp, ConstantInputDecaysWithTheSevenHertzBlocker)
{
    SettledPreamp p ({});
    // The step's first sample gets through almost whole; after that it should decay by the
    // one-pole factor pole on every sample.
    const double first = p.stage.step (0.5, p.state);
    // At 48 kHz the pole is exp(-2π·7/48000), about 0.999084; raised to 4800 it equals
    // exp(-2π·0.7).
    const double pole = std::exp (-2.0 * pi * 7.0 / 48000.0);
    double y = first;
    for (int n = 1; n <= 4800; ++n)
        y = p.stage.step (0.5, p.state);
    EXPECT_NEAR (first, 0.5, 0.001);
    EXPECT_NEAR (y / first, std::pow (pole, 4800), 1e-9); // about 1/81 after 100 ms
    for (int n = 0; n < 48000; ++n)
        y = p.stage.step (0.5, p.state);
    // One more second multiplies by pole^48000 = exp(-2π·7), about 8e-20, so the output ends far
    // below 1e-15.
    EXPECT_LT (std::abs (y), 1e-15);
}

TEST (Preamp, HugeSampleIsCaughtByTheCeiling)
{
    SettledPreamp p ({});
    // A tenth of a second of silence so that the spike meets a quiet stage.
    for (int n = 0; n < 4800; ++n)
        p.stage.step (0.0, p.state);
    // A single sample 60 dB above full scale comes out at 26.1 to three digits.
    EXPECT_EQ (threeDigits (p.stage.step (1000.0, p.state)), 26.1);
}

TEST (Preamp, FirstSampleAfterPrepareIsAlmostTheInput)
{
    PreampStage stage;
    PreampChannelState state;
    // Unlike SettledPreamp, the state here is default-constructed, so the followers start from
    // their own initial values and not from their targets.
    stage.prepare (snapshotWith ([] (auto& s) { s.driveDb = 18; }), 48000.0);
    const double y = stage.step (0.7, state);
    EXPECT_NE (y, 0.7);
    // The tolerance is relative: 0.1 % of 0.7.
    EXPECT_NEAR (y, 0.7, 0.7 * 1e-3);
}

// ---------------------------------------------------------------------------------------------
// Equaliser

TEST (Equaliser, DefaultResponseIsNotTransparent)
{
    // These are measured through the whole settled stage with sines, not worked out from
    // coefficients, so every section acting at defaults counts; for example, 10 Hz comes out 11.1
    // dB down.
    SettledEq eq ({});
    struct Row
    {
        double f, db;
        int decimals;
    };
    const Row rows[] = { { 10, -11.1, 1 }, { 20, 0.00, 2 }, { 40, 0.90, 2 }, { 1000, 0.00, 2 },
                         { 10000, 0.06, 2 }, { 14000, 0.50, 2 }, { 20000, 1.01, 2 } };
    for (const auto& row : rows)
        EXPECT_TRUE (roundsTo (eq.measuredGainDb (row.f), row.db, row.decimals)) << row.f << " Hz";
}

TEST (Equaliser, AirShelfCoefficients)
{
    // Each coefficient is checked only to two decimals against the reference here; the comparison
    // below checks all five far more tightly.
    const auto c = airShelf (14000.0, 48000.0);
    EXPECT_TRUE (roundsTo (c.b0, 1.05, 2));
    EXPECT_TRUE (roundsTo (c.b1, 0.30, 2));
    EXPECT_TRUE (roundsTo (c.b2, 0.24, 2));
    EXPECT_TRUE (roundsTo (c.a1, 0.35, 2));
    EXPECT_TRUE (roundsTo (c.a2, 0.24, 2));
    // The written-out constants are those of a +1 dB shelf with a slope of 1.2.
    const auto general = highShelf (14000.0, 1.0, 1.2, 48000.0);
    for (auto [a, b] : { std::pair { c.b0, general.b0 }, { c.b1, general.b1 }, { c.b2, general.b2 }, { c.a1, general.a1 }, { c.a2, general.a2 } })
        EXPECT_NEAR (a, b, 1e-14);
}

TEST (Equaliser, BandResponses)
{
    struct Row
    {
        const char* band;
        std::function<void (ParameterSnapshot&)> settings;
        double f, db;
        int decimals;
    };
    const auto lf = [] (ParameterSnapshot& s) { s.lfGainDb = 15; };
    const auto mid = [] (ParameterSnapshot& s) { s.midGainDb = 12; };
    const auto hf = [] (ParameterSnapshot& s) { s.hfGainDb = -15; s.hfQ = 3; };
    const Row rows[] = {
        { "lf", lf, 120, 7.5, 1 },    { "lf", lf, 10, 14.9, 1 },    { "lf", lf, 1000, 0.15, 2 },
        { "mid", mid, 1500, 12.0, 9 }, { "mid", mid, 500, 3.0, 1 },
        { "hf", hf, 8000, -7.5, 1 },  { "hf", hf, 20000, -15.4, 1 }, { "hf", hf, 1000, 0.21, 2 },
    };
    for (const auto& row : rows)
    {
        // Each row builds its own settled stage, so the bands never affect one another's row.
        SettledEq eq (snapshotWith (row.settings));
        const std::string band = row.band;
        // Any band name other than lf or mid falls through to the hf section.
        const auto& c = band == "lf" ? eq.stage.settings().sections.lf
                      : band == "mid" ? eq.stage.settings().sections.mid
                                      : eq.stage.settings().sections.hf;
        // Measured from the chosen section's coefficients alone, so the other sections and the air
        // shelf do not enter; the mid row's nine decimals make it an exact check of the peak gain.
        EXPECT_TRUE (roundsTo (magnitudeDb (c, row.f, 48000.0), row.db, row.decimals)) << row.band << " at " << row.f;
    }
}

TEST (Equaliser, SaturatorMapping)
{
    struct Row
    {
        double amount, in, out;
    };
    const Row rows[] = { { 12, 0.5, 0.40 }, { 12, 1.0, 0.59 }, { 12, 2.0, 0.80 }, { 6, 1.0, 0.84 }, { 0.001, 1.0, 0.99 } };
    // The stronger the amount, the more a sample is pulled down: at 12, an input of 1.0 gives
    // 0.59; at 6, 0.84; at 0.001, almost nothing.
    for (const auto& row : rows)
        EXPECT_TRUE (roundsTo (EqualiserStage::saturate (row.in, row.amount), row.out, 2)) << row.amount << ", " << row.in;

    // It joins the chain once the glided amount passes 0.0001, already with a 15 % share.
    SmoothedEq g;
    EqualiserStage stage;
    const auto tiny = snapshotWith ([] (auto& s) { s.sat = 0.0004; });
    stage.prepare (g, tiny, 48000.0); // glided to 0.00008
    EXPECT_FALSE (stage.settings().satActive);
    stage.prepare (g, tiny, 48000.0); // 0.000144
    EXPECT_TRUE (stage.settings().satActive);
}

TEST (Equaliser, SettingsGlideOneFifthPerBlockAndTheHighPassJoinsLate)
{
    SmoothedEq g;
    EqualiserStage stage;
    const auto s = snapshotWith ([] (auto& p) { p.lfFreqHz = 100; p.midGainDb = 10; });
    stage.prepare (g, s, 48000.0);
    // The lf corner starts its glide at 300 Hz, so one block moves it a fifth of the way to 100,
    // to 260; the mid gain goes from 0 to 2 dB in the same way, and the high-pass from 10 to 12
    // Hz.
    EXPECT_DOUBLE_EQ (g.lfFreqHz, 300.0 + 0.2 * (100.0 - 300.0));
    EXPECT_DOUBLE_EQ (g.midGainDb, 2.0);
    EXPECT_DOUBLE_EQ (g.hpfHz, 12.0);
    // At 12 Hz the high-pass is still below the point where it joins.
    EXPECT_FALSE (stage.settings().sections.hpfActive);

    // From 10 Hz towards 20 Hz the cutoff passes 19.99 Hz on the 31st block.
    for (int block = 2; block <= 30; ++block)
        stage.prepare (g, s, 48000.0);
    // The cutoff after k blocks is 20 - 10·0.8^k: after 30 blocks 0.8^30 ≈ 0.00124 gives 19.9876
    // Hz, still out; after 31, 0.8^31 ≈ 0.00099 gives 19.9901 Hz, past 19.99.
    EXPECT_FALSE (stage.settings().sections.hpfActive);
    stage.prepare (g, s, 48000.0);
    EXPECT_TRUE (stage.settings().sections.hpfActive);

    // A higher setting joins sooner; the cutoff's target never passes 300 Hz or 0.45 x rate.
    SmoothedEq h;
    // A fresh glide memory starts the high-pass again at 10 Hz.
    stage.prepare (h, snapshotWith ([] (auto& p) { p.hpfHz = 500; }), 48000.0);
    EXPECT_TRUE (stage.settings().sections.hpfActive);
    // A 500 Hz setting is limited to 300 Hz, so the first block moves it by 0.2·290 to 68 Hz,
    // which is already past the joining point.
    EXPECT_DOUBLE_EQ (h.hpfHz, 10.0 + 0.2 * 290.0);
    SmoothedEq low;
    stage.prepare (low, snapshotWith ([] (auto& p) { p.hpfHz = 300; }), 400.0);
    // At a 400 Hz rate, 0.45·400 = 180 Hz is lower than 300, so the target becomes 180 and the
    // first block gives 10 + 0.2·170 = 44 Hz.
    EXPECT_DOUBLE_EQ (low.hpfHz, 10.0 + 0.2 * 170.0);
}

TEST (Equaliser, CornersStayBelowNyquistAtLowSampleRates)
{
    for (double rate : { 8000.0, 22050.0, 28000.0 })
    {
        SettledEq eq (snapshotWith ([] (auto& s) { s.hfFreqHz = 15000; s.hfGainDb = 6; s.midFreqHz = 7000; s.hpfHz = 300; }), rate);
        // For example, at 8000 Hz the corners are held at 3920 Hz, well below the 7000 and 15000
        // Hz asked for.
        const double nyq = 0.49 * rate;
        const auto expectSame = [] (const BiquadCoefficients& a, const BiquadCoefficients& b) {
            EXPECT_DOUBLE_EQ (a.b0, b.b0);
            EXPECT_DOUBLE_EQ (a.b1, b.b1);
            EXPECT_DOUBLE_EQ (a.a1, b.a1);
            EXPECT_DOUBLE_EQ (a.a2, b.a2);
        };
        expectSame (eq.stage.settings().sections.air, airShelf (nyq, rate));
        // The hf shelf is designed from the glided gain and slope, so the expected coefficients
        // are built from smoothed and not from the snapshot.
        expectSame (eq.stage.settings().sections.hf, highShelf (nyq, eq.smoothed.hfGainDb, eq.smoothed.hfQ, rate));
        // rate/8 lies between the limited corners and Nyquist, where a corner left above Nyquist
        // would show up.
        EXPECT_TRUE (std::isfinite (eq.measuredGainDb (rate / 8)));
    }
}

TEST (Equaliser, SwitchedOutIsBitExactAndResumesFromFrozenState)
{
    const auto on = snapshotWith ([] (auto& s) { s.lfGainDb = 6; s.sat = 8; s.hpfHz = 100; });
    const auto off = snapshotWith ([] (auto& s) { s.lfGainDb = 6; s.sat = 8; s.hpfHz = 100; s.eqIn = false; });
    SmoothedEq g;
    EqualiserStage stage;
    EqChannelState state;
    juce::Random random (9);
    // Every block prepares the stage again before 480 samples, as a processor block would; only
    // runs that ask for it check that output equals input exactly.
    const auto run = [&] (const ParameterSnapshot& s, int blocks, bool expectBitExact) {
        for (int b = 0; b < blocks; ++b)
        {
            stage.prepare (g, s, 48000.0);
            for (int n = 0; n < 480; ++n)
            {
                const double x = random.nextDouble() - 0.5;
                const double y = stage.step (x, state);
                if (expectBitExact)
                {
                    ASSERT_EQ (y, x);
                }
            }
        }
    };
    run (on, 100, false);
    // The first hundred switched-out blocks are left unchecked, so the switch-out has time to
    // complete before the exact check.
    run (off, 100, false);
    const auto frozen = state;
    run (off, 10, true);
    // Comparing sizeof(BiquadState)·5 bytes from hpf requires EqChannelState to hold its five
    // filter memories in a row, starting at hpf.
    EXPECT_EQ (std::memcmp (&state.hpf, &frozen.hpf, sizeof (BiquadState) * 5), 0) << "filters frozen";

    // Switched on again, the first sample runs from the frozen filter memory.
    stage.prepare (g, on, 48000.0);
    // A separate copy of the frozen memory; equal outputs show that the live state still held
    // exactly that memory when the stage resumed.
    EqChannelState fresh = frozen;
    EXPECT_EQ (stage.step (0.1, state), stage.step (0.1, fresh));
}

TEST (Equaliser, NonFiniteFilterOutputsArePassedOnAsZero)
{
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        const auto c = highPass (20.0, 48000.0);
        // The state starts non-zero, so clearing it can be seen.
        BiquadState s { 0.01, -0.02 };
        EXPECT_EQ (biquadStep (c, s, bad), 0.0);
        // The state that went bad is cleared, so the filter works again at once.
        EXPECT_EQ (s.z1, 0.0);
        EXPECT_EQ (s.z2, 0.0);
        // With both memories cleared, only the b0 term contributes to the next output.
        EXPECT_EQ (biquadStep (c, s, 0.5), c.b0 * 0.5);
    }
}

// ---------------------------------------------------------------------------------------------
// The whole processor

TEST (SignalPath, NonFiniteSamplesDoNotPoisonTheChannel)
{
    // One NaN, then one +infinity, into a running channel; the twin gets zeros there.
    ProcessorFixture hit, twin;
    // The same settings for both fixtures, and the same noise below, so any lasting difference can
    // only come from the bad samples.
    for (auto* f : { &hit, &twin })
    {
        f->set ("drive", 6.0f);
        f->set ("hpf", 60.0f);
        f->set ("sat", 4.0f);
    }
    juce::Random random (5);
    std::vector<float> input (48000 * 3);
    for (auto& x : input)
        x = random.nextFloat() - 0.5f;

    double maxLateDifference = 0.0;
    for (size_t start = 0; start < input.size(); start += 480)
    {
        juce::AudioBuffer<float> a (2, 480), b (2, 480);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 480; ++n)
                a.setSample (c, n, input[start + (size_t) n]), b.setSample (c, n, input[start + (size_t) n]);
        // Only the left channel of the block starting at sample 48000 gets the bad values; the
        // twin gets zeros in the same places.
        if (start == 48000)
        {
            a.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
            a.setSample (0, 200, std::numeric_limits<float>::infinity());
            b.setSample (0, 10, 0.0f);
            b.setSample (0, 200, 0.0f);
        }
        juce::MidiBuffer midi;
        hit.processor.processBlock (a, midi);
        twin.processor.processBlock (b, midi);

        // From the next block on, every left output sample and all four meter levels must be
        // finite.
        if (start > 48000)
        {
            for (int n = 0; n < 480; ++n)
                ASSERT_TRUE (std::isfinite (a.getSample (0, n))) << "sample " << start + (size_t) n;
            for (int i = 0; i < 4; ++i)
                ASSERT_TRUE (std::isfinite (hit.processor.meterLevel (i)));
        }
        // From sample 96000 on, the hit channel must stay within 1e-6 of what zeros would have
        // produced, so the NaN and infinity leave no lasting trace.
        if (start >= 48000 * 2)
            for (int n = 0; n < 480; ++n)
                maxLateDifference = std::max (maxLateDifference, (double) std::abs (a.getSample (0, n) - b.getSample (0, n)));
    }
    EXPECT_LT (maxLateDifference, 1e-6);
}

TEST (SignalPath, FiniteAndNormalOutputAtEveryRateBlockSizeAndLevel)
{
    const int blockSizes[] = { 1, 7, 64, 441, 4096 };
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0 })
    {
        for (int blockSize : blockSizes)
        {
            // A fresh fixture for each rate and block size, so no state carries from one
            // combination to the next.
            ProcessorFixture f (rate);
            f.set ("drive", 18.0f);
            f.set ("lf_gain", 15.0f);
            f.set ("hf_freq", 15000.0f);
            f.set ("sat", 12.0f);
            f.set ("output", 6.0f);
            juce::Random random (11);
            // At least four blocks and at least a tenth of a second: at 8000 Hz with 4096-sample
            // blocks this is max(16384, 800) = 16384; at 384000 Hz with single samples it is
            // 38400.
            const int total = std::max (blockSize * 4, static_cast<int> (rate / 10));
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int start = 0; start < total; start += blockSize)
            {
                for (int n = 0; n < blockSize; ++n)
                {
                    const int i = start + n;
                    // Sine at +60 dBFS on the left, noise, impulses and near-silence on the right.
                    buffer.setSample (0, n, 1000.0f * std::sin (0.3f * (float) i));
                    // The right channel switches every 1000 samples between loud noise, sparse
                    // impulses every 997 samples, and a near-silent constant.
                    const int phase = (i / 1000) % 3;
                    buffer.setSample (1, n, phase == 0 ? 1000.0f * (random.nextFloat() - 0.5f)
                                          : phase == 1 ? (i % 997 == 0 ? 1000.0f : 0.0f)
                                                       : 1e-30f);
                }
                juce::MidiBuffer midi;
                f.processor.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < blockSize; ++n)
                    {
                        const float y = buffer.getSample (c, n);
                        ASSERT_TRUE (std::isfinite (y)) << rate << " Hz, block " << blockSize;
                        // Subnormal outputs fail the test just as non-finite ones do.
                        ASSERT_NE (std::fpclassify (y), FP_SUBNORMAL) << rate << " Hz, block " << blockSize;
                    }
            }
        }
    }
}

TEST (SignalPath, SettingsOutsideTheirRangesAreLimited)
{
    const auto wild = snapshotWith ([] (auto& s) {
        s.driveDb = 400; s.outputDb = 90; s.mix = 7; s.hpfHz = 1e6; s.lfFreqHz = -5; s.lfQ = 0; s.lfGainDb = 80;
        s.midFreqHz = 1e9; s.midQ = 0; s.midGainDb = -90; s.hfFreqHz = 0; s.hfQ = -1; s.hfGainDb = 99; s.sat = 1e5;
    });
    PreampStage preamp;
    EqualiserStage eq;
    SmoothedEq g;
    PreampChannelState ps;
    EqChannelState es;
    // Fifty blocks of 256 let the glides cover all but 0.8^50, about 1.4e-5, of the way to the
    // wild targets, so the limits are reached and not only approached.
    for (int block = 0; block < 50; ++block)
    {
        preamp.prepare (wild, 48000.0);
        eq.prepare (g, wild, 48000.0);
        for (int n = 0; n < 256; ++n)
            ASSERT_TRUE (std::isfinite (eq.step (preamp.step (std::sin (0.01 * n), ps), es)));
    }
}

TEST (SignalPath, PrepareRestartsFadesAndGlidesButKeepsParameters)
{
    ProcessorFixture f;
    f.set ("drive", 9.0f);
    for (int b = 0; b < 50; ++b)
        f.processConstant (256, 0.25f);
    f.processor.prepareToPlay (96000.0, 512);
    // prepareToPlay at a new rate and block size keeps the parameter values.
    EXPECT_FLOAT_EQ (f.get ("drive"), 9.0f);
    // Both stages fade in again from bypass, so the first sample is almost the input.
    const auto out = f.processConstant (1, 0.25f);
    EXPECT_NEAR (out.getSample (0, 0), 0.25f, 1e-3f);
    // Not exactly the input, which shows the fade has started again from bypass and not carried
    // over from before the prepare.
    EXPECT_NE (out.getSample (0, 0), 0.25f);
}
