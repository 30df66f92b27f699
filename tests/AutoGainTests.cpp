// Auto gain: the preamp's processed share trimmed by the drive's own gain, so that small signals
// keep their level whatever the drive, in Standard and HQ and through every copy of the kernel;
// and, off, the very output the path gave before auto gain existed.
#include "EnginePath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using namespace enginepath;

namespace
{
ParameterSnapshot autoGain (double driveDb, double mix)
{
    ParameterSnapshot s;
    s.autoGain = true;
    s.driveDb = driveDb;
    s.mix = mix;
    return s;
}
} // namespace

// A -40 dBFS sine through drive 0 to 18 dB leaves at drive 0's level within 0.05 dB.
TEST (AutoGain, SmallSignalsKeepTheirLevelAtEveryDrive)
{
    constexpr double rate = 48000.0;
    const int from = 24000, to = 48000; // half a second to settle, then a whole number of cycles
    for (const auto& kernel : stereo::kernels())
        for (const bool hq : { false, true })
            for (const double mix : { 1.0, 0.5 })
                for (const double f : { 100.0, 1000.0, 10000.0 })
                {
                    const auto level = [&] (double driveDb) {
                        Path path { rate, hq, kernel };
                        return db (magnitudeAt (path.render (autoGain (driveDb, mix), sine (-40.0, f, rate), from, to), f, rate));
                    };
                    const double atZero = level (0.0);
                    EXPECT_NEAR (atZero, -40.0, 0.5); // the signal passes: the air shelf lifts 10 kHz a little
                    double worst = 0.0;
                    for (const double drive : { 6.0, 12.0, 18.0 })
                    {
                        const double deviation = level (drive) - atZero;
                        worst = std::max (worst, std::abs (deviation));
                        EXPECT_NEAR (deviation, 0.0, 0.05) << kernel.name << (hq ? " HQ" : " Standard") << ", mix " << mix << ", "
                                                           << f << " Hz, drive " << drive << " dB";
                    }
                    std::printf ("auto gain, %s %s, mix %3.0f %%, %5.0f Hz: worst %.1e dB from drive 0 over 6, 12, 18 dB\n", kernel.name,
                                 hq ? "HQ      " : "Standard", mix * 100.0, f, worst);
                }
}

// Drive swept from 0 to 18 dB and back across blocks, with auto gain on: the trim follows the
// drive's ramp sample by sample, so the output moves no more from one sample to the next than
// the sine does at a steady drive. Without the trim the level would climb 18 dB.
TEST (AutoGain, ADriveRampShowsNoStep)
{
    constexpr double rate = 48000.0;
    const auto x = sine (-40.0, 1000.0, rate);
    for (const auto& kernel : stereo::kernels())
        for (const bool hq : { false, true })
        {
            const auto largestStep = [&] (bool sweep) {
                Path path { rate, hq, kernel };
                std::vector<float> l (256), r (256);
                double largest = 0.0, previous = 0.0;
                for (int block = 0; block < 200; ++block)
                {
                    auto s = autoGain (sweep ? 18.0 * std::abs (std::sin (block * 0.05)) : 0.0, 1.0);
                    for (int i = 0; i < 256; ++i)
                        l[(size_t) i] = r[(size_t) i] = (float) x (block * 256 + i);
                    path.block (s, l.data(), r.data(), 256);
                    for (int i = 0; i < 256; ++i)
                    {
                        if (block >= 20) // past the fade-in
                            largest = std::max (largest, std::abs (l[(size_t) i] - previous));
                        previous = l[(size_t) i];
                    }
                }
                return largest;
            };
            const double steady = largestStep (false);
            EXPECT_LE (largestStep (true), steady * 1.01) << kernel.name << (hq ? " HQ" : " Standard");
        }
}

// With auto gain off, every copy of the kernel, Standard and HQ, gives the bits it gave before
// auto gain was added, on a programme with the drive, the output and the mix moving across
// blocks and the switches turning. The hashes were taken from that build; a copy this processor
// cannot run, or another processor's build, has none to answer to.
TEST (AutoGain, OffLeavesTheOutputBitForBit)
{
#if defined(__x86_64__)
    const std::map<std::string, std::uint64_t> before = {
        { "SSE2 Standard", 0x225225517d0b7a1cull },    { "SSE2 HQ", 0x0acf9a7abbaf4e3cull },
        { "AVX2 Standard", 0xf1bdd8189e018d5full },    { "AVX2 HQ", 0xfb50ff29a5f1326full },
        { "AVX-512 Standard", 0xf1bdd8189e018d5full }, { "AVX-512 HQ", 0xac3a229d129017f8ull },
    };
#else
    const std::map<std::string, std::uint64_t> before;
#endif
    constexpr double rate = 44100.0;
    for (const auto& kernel : stereo::kernels())
        for (const bool hq : { false, true })
        {
            Path path { rate, hq, kernel };
            std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a over the output's bits
            int n = 0;
            for (int block = 0; block < 300; ++block)
            {
                ParameterSnapshot s;
                s.driveDb = 18.0 * std::sin (block * 0.11);
                s.outputDb = block % 9 < 4 ? -6.0 : 3.0;
                s.mix = block % 40 < 25 ? 1.0 : 0.35;
                s.sat = 4.0;
                s.preIn = block % 100 < 80;
                s.eqIn = block % 70 < 60;
                const int length = 1 + (block * 41) % 300;
                std::vector<float> l ((size_t) length), r ((size_t) length);
                for (int i = 0; i < length; ++i, ++n)
                {
                    l[(size_t) i] = (float) (0.8 * std::sin (n * 0.031) + 0.3 * std::sin (n * 0.7));
                    r[(size_t) i] = (float) (0.5 * std::sin (n * 0.013 + 1.0));
                }
                path.block (s, l.data(), r.data(), length);
                for (int i = 0; i < length; ++i)
                    for (const float v : { l[(size_t) i], r[(size_t) i] })
                    {
                        std::uint32_t bits;
                        std::memcpy (&bits, &v, sizeof bits);
                        hash = (hash ^ bits) * 0x100000001b3ull;
                    }
            }
            const auto name = std::string (kernel.name) + (hq ? " HQ" : " Standard");
            std::printf ("%s: %#018llx\n", name.c_str(), static_cast<unsigned long long> (hash));
            if (const auto known = before.find (name); known != before.end())
                EXPECT_EQ (hash, known->second) << name;
        }
}
