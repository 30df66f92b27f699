// The HQ path, with both saturators oversampled: what it keeps out of the audio band, what it
// keeps of the Standard path's sound, and its delay. Framework-free, so that the cross build for
// another processor runs it too.
#include "EnginePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace kav::engine;

namespace
{
using namespace enginepath;

ParameterSnapshot driven (double driveDb, double sat, double mix = 1.0)
{
    ParameterSnapshot s;
    s.driveDb = driveDb;
    s.sat = sat;
    s.mix = mix;
    return s;
}
} // namespace

// A 5 kHz sine at -3 dBFS and 48 kHz repeats every 48 samples, so every component of the output
// sits on a multiple of 1 kHz: the harmonics on multiples of 5 kHz, whatever folded back on the
// others. The strongest of those against the fundamental.
TEST (OversampledPath, KeepsFoldedHarmonicsOutOfTheBand)
{
    struct Case
    {
        double drive, sat, hqBelow;
    };
    for (const auto& kernel : stereo::kernels())
        for (const Case& c : { Case { 18, 12, 70 }, Case { 6, 3, 90 } })
        {
            SCOPED_TRACE (std::string (kernel.name) + ", drive " + std::to_string (c.drive) + ", sat " + std::to_string (c.sat));
            for (bool hq : { false, true })
            {
                Path path { 48000.0, hq, kernel };
                const auto y = path.render (driven (c.drive, c.sat), sine (-3.0, 5000.0, 48000.0), 96000, 96000 + 4800);
                const double fundamental = magnitudeAt (y, 5000.0, 48000.0);
                double worst = 0.0, worstHz = 0.0;
                for (int k = 1; k < 24; ++k)
                    if (k % 5 != 0)
                        if (const double m = magnitudeAt (y, 1000.0 * k, 48000.0); m > worst)
                            worst = m, worstHz = 1000.0 * k;
                const double below = db (fundamental / worst);
                std::printf ("%s %s drive %g sat %g: strongest folded component %.1f dB below the fundamental, at %g Hz\n",
                             kernel.name, hq ? "HQ" : "Standard", c.drive, c.sat, below, worstHz);
                // Standard folds them back, well within sight of the measurement.
                if (hq)
                    EXPECT_GE (below, c.hqBelow);
                else
                    EXPECT_LT (below, c.hqBelow - 20.0);
            }
        }
}

// The character stays: a 1 kHz sine's harmonics in the audio band come out of HQ as they come out
// of Standard. At 997 Hz, so that what Standard folds back falls between the harmonics rather
// than on them, as it would for 1000 Hz at 48 kHz.
TEST (OversampledPath, KeepsTheHarmonicsOfStandard)
{
    constexpr double f = 997.0;
    for (double rate : { 44100.0, 48000.0 })
        for (const auto& s : { driven (18, 12), driven (6, 3), driven (-6, 8, 0.7) })
        {
            Path standard { rate, false }, hq { rate, true };
            const int from = (int) rate * 2, to = from + (int) rate; // 997 whole cycles
            const auto a = standard.render (s, sine (-3.0, f, rate), from, to);
            const auto b = hq.render (s, sine (-3.0, f, rate), from, to);
            const double fundamental = magnitudeAt (a, f, rate);
            for (int k = 1; k * f < 20000.0; ++k)
            {
                const double ma = magnitudeAt (a, f * k, rate), mb = magnitudeAt (b, f * k, rate);
                // Harmonics more than 100 dB down are below what anyone hears, and what Standard
                // folds back on top of them.
                if (db (ma / fundamental) < -100.0)
                    continue;
                EXPECT_NEAR (db (mb / ma), 0.0, 0.5) << "harmonic " << k << " at " << rate << " Hz, drive " << s.driveDb << ", sat " << s.sat
                                                    << ", " << db (ma / fundamental) << " dB";
            }
        }
}

// At mix 50 %, drive 0 and sat 0 the dry and processed shares add up: any difference in time or
// phase between them would show as a dip. HQ's response is Standard's within 0.1 dB.
TEST (OversampledPath, HalfMixIsAsFlatAsStandard)
{
    for (double rate : { 44100.0, 48000.0 })
        for (bool eqIn : { true, false })
        {
            ParameterSnapshot s = driven (0, 0, 0.5);
            s.eqIn = eqIn;
            double worst = 0.0;
            for (double f = 20.0; f <= 20000.0; f *= 1.25)
            {
                const double hz = std::round (f); // a whole number of cycles in a second
                Path standard { rate, false }, hq { rate, true };
                const int from = (int) rate, to = 2 * (int) rate;
                const auto a = standard.render (s, sine (-12.0, hz, rate), from, to, 512);
                const auto b = hq.render (s, sine (-12.0, hz, rate), from, to, 512);
                const double difference = db (magnitudeAt (b, hz, rate) / magnitudeAt (a, hz, rate));
                worst = std::max (worst, std::abs (difference));
                EXPECT_NEAR (difference, 0.0, 0.1) << hz << " Hz at " << rate << (eqIn ? ", eq in" : ", eq out");
            }
            std::printf ("mix 50 %% at %g Hz, eq %s: HQ within %.4f dB of Standard from 20 Hz to 20 kHz\n", rate, eqIn ? "in" : "out", worst);
        }
}

// The delay the processor reports is where HQ's impulse response peaks, against Standard's.
TEST (OversampledPath, DelayIsTheReportedLatency)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        const auto peak = [rate] (bool hq) {
            Path path { rate, hq };
            const int settle = (int) rate; // the fade-in and the glides
            const auto y = path.render (ParameterSnapshot {}, [settle] (int n) { return n == settle ? 1.0 : 0.0; }, settle, settle + 200);
            return std::max_element (y.begin(), y.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); }) - y.begin();
        };
        EXPECT_EQ (peak (false), 0) << rate;
        EXPECT_EQ (peak (true), stereo::oversampledLatency) << rate;
    }
}

// Every rate, every block size down to 1, mono as well as stereo: a mono block is the left
// channel of a stereo block with the same signal on both.
TEST (OversampledPath, MonoIsTheStereoPathOnOneChannel)
{
    for (double rate : { 8000.0, 22050.0, 44100.0, 96000.0, 384000.0 })
        for (int blockSize : { 1, 3, 64, 1000 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, blocks of " + std::to_string (blockSize));
            ParameterSnapshot s = driven (12, 9, 0.8);
            s.hfGainDb = 6;
            Path stereo { rate, true }, mono { rate, true };
            const auto x = sine (6.0, 0.11 * rate, rate);
            const int length = 3000;
            std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize), m ((size_t) blockSize);
            double energy = 0.0;
            for (int start = 0; start < length; start += blockSize)
            {
                const int n = std::min (blockSize, length - start);
                for (int i = 0; i < n; ++i)
                    l[(size_t) i] = r[(size_t) i] = m[(size_t) i] = (float) x (start + i);
                stereo.block (s, l.data(), r.data(), n);
                mono.block (s, m.data(), nullptr, n);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (m[(size_t) i], l[(size_t) i]);
                    ASSERT_EQ (r[(size_t) i], l[(size_t) i]);
                    ASSERT_TRUE (std::isfinite (l[(size_t) i]));
                    energy += (double) l[(size_t) i] * l[(size_t) i];
                }
            }
            EXPECT_GT (energy, 1.0);
        }
}

// A sample that is not finite goes in as silence; the path goes on as if nothing had happened.
TEST (OversampledPath, NonFiniteSamplesGoInAsSilence)
{
    Path clean { 48000.0, true }, dirty { 48000.0, true };
    const auto s = driven (6, 6);
    std::vector<float> a (480), b (480);
    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 480; ++i)
            a[(size_t) i] = b[(size_t) i] = (float) std::sin (0.05 * (block * 480 + i));
        if (block == 3)
        {
            a[100] = 0.0f;
            b[100] = std::numeric_limits<float>::quiet_NaN();
            a[200] = 0.0f;
            b[200] = -std::numeric_limits<float>::infinity();
        }
        std::vector<float> ar = a, br = b;
        clean.block (s, a.data(), ar.data(), 480);
        dirty.block (s, b.data(), br.data(), 480);
        ASSERT_EQ (a, b) << "block " << block;
    }
}

// The copies built for different instruction sets agree, within rounding, through moving settings.
TEST (OversampledPath, CopiesAgree)
{
    const auto kernels = stereo::kernels();
    for (size_t k = 1; k < kernels.size(); ++k)
    {
        Path a { 48000.0, true, kernels[0] }, b { 48000.0, true, kernels[k] };
        double worst = 0.0;
        for (int block = 0; block < 300; ++block)
        {
            ParameterSnapshot s = driven (18.0 * std::sin (block * 0.2), block % 40 < 20 ? 12.0 : 0.0, block % 30 < 15 ? 1.0 : 0.4);
            s.preIn = block % 70 < 50;
            s.eqIn = block % 90 < 60;
            s.outputDb = block % 7 < 3 ? -6.0 : 3.0;
            const int n = 1 + (block * 37) % 300;
            std::vector<float> l ((size_t) n), r ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = (float) (2.0 * std::sin (0.01 * (block * 300 + i)));
                r[(size_t) i] = (float) std::sin (0.3 * (block * 300 + i));
            }
            auto l2 = l, r2 = r;
            a.block (s, l.data(), r.data(), n);
            b.block (s, l2.data(), r2.data(), n);
            for (int i = 0; i < n; ++i)
                worst = std::max ({ worst, std::abs ((double) l[(size_t) i] - l2[(size_t) i]), std::abs ((double) r[(size_t) i] - r2[(size_t) i]) });
        }
        EXPECT_LE (worst, 1e-6) << kernels[k].name;
    }
}
