// Both stages run as the processor runs them, through one copy of the kernel, Standard or HQ,
// and the measurements the engine's tests make of what comes out. Framework-free.
#pragma once

#include "dsp/StereoPath.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

namespace enginepath
{
using namespace kav::engine;

constexpr double pi = std::numbers::pi;

// Both stages and their memory, run through one copy of the kernel, Standard or HQ.
struct Path
{
    double rate;
    bool hq;
    stereo::Kernel kernel = stereo::kernels().back();
    PreampStage preamp;
    EqualiserStage equaliser;
    SmoothedEq smoothed;
    std::array<PreampChannelState, 2> pre {};
    std::array<EqChannelState, 2> eq {};
    std::array<float, 2> in {}, out {};
    stereo::OversampledMemory memory;

    // One block; right null for mono (HQ only).
    void block (const ParameterSnapshot& s, float* left, float* right, int frames)
    {
        preamp.prepare (s, rate, frames);
        equaliser.prepare (smoothed, s, rate);
        const stereo::Block b { preamp.settings(), equaliser.settings(), pre, eq, left, right, frames, 0.001f, in, out };
        if (hq)
            kernel.runOversampled (b, memory);
        else
            kernel.run (b);
    }

    // The left channel's output for the signal x (both channels), from `from` to `to`, in blocks
    // of blockSize.
    std::vector<double> render (const ParameterSnapshot& s, const std::function<double (int)>& x, int from, int to, int blockSize = 256)
    {
        std::vector<double> result;
        std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
        for (int start = 0; start < to; start += blockSize)
        {
            const int n = std::min (blockSize, to - start);
            for (int i = 0; i < n; ++i)
                l[(size_t) i] = r[(size_t) i] = (float) x (start + i);
            block (s, l.data(), r.data(), n);
            for (int i = 0; i < n; ++i)
                if (start + i >= from)
                    result.push_back (l[(size_t) i]);
        }
        return result;
    }
};

// The spectrum's magnitude at f over the whole of x, which holds a whole number of its cycles.
inline double magnitudeAt (const std::vector<double>& x, double f, double rate)
{
    std::complex<double> sum;
    for (size_t n = 0; n < x.size(); ++n)
        sum += x[n] * std::polar (1.0, -2.0 * pi * f * (double) n / rate);
    return 2.0 * std::abs (sum) / (double) x.size();
}

inline double db (double ratio) { return 20.0 * std::log10 (ratio); }

inline std::function<double (int)> sine (double dbfs, double f, double rate)
{
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    return [=] (int n) { return amplitude * std::sin (2.0 * pi * f * n / rate); };
}
} // namespace enginepath
