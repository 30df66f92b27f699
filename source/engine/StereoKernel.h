#pragma once

// The stereo path's kernel. Each file that includes it compiles its own copy, with that file's
// instruction set, floating-point flags and vector width (KAV_STEREO_LANES doubles, defined
// before the include); the crossfade followers, whose values decide when a stage runs, are
// always stepped by the exact code in StereoPath.cpp, whatever the copy.

#include "engine/StereoPath.h"

#include <algorithm>
#include <cmath>

namespace kav::engine::stereo
{
// The block goes through the passes this many frames at a time.
inline constexpr int chunkFrames = 64;

// The crossfade followers over one chunk, stepped exactly as the stages step them.
struct Fade
{
    double pre[chunkFrames], wet[chunkFrames], eq[chunkFrames];
    int preFrames = 0; // frames at the start of the chunk through which the preamp runs
    int eqFrames = 0;  // and the equaliser
};

struct Followers
{
    // Whether one more step leaves all three followers where they are. Their targets and rate
    // are fixed for the block, so they then stay put to its end.
    bool (*settled) (const PreampStage::Settings& ps, const EqualiserStage::Settings& es,
                     double preMix, double wetMix, double eqMix) noexcept;
    // Steps them through n frames and records every frame's values.
    void (*step) (const PreampStage::Settings& ps, const EqualiserStage::Settings& es, int n,
                  double& preMix, double& wetMix, double& eqMix, Fade& fade) noexcept;
};

namespace
{
constexpr int lanes = KAV_STEREO_LANES;
static_assert (lanes == 2 || lanes == 4 || lanes == 8);

// A vector of frames with left and right alternating, the layout of every buffer of the passes.
using vd = double __attribute__ ((vector_size (8 * lanes), aligned (8 * lanes), may_alias));
using vl = long long __attribute__ ((vector_size (8 * lanes), aligned (8 * lanes), may_alias));
// One frame, left and right: the recursions run on these.
using v2 = double __attribute__ ((vector_size (16), aligned (16), may_alias));

constexpr int chunkLanes = 2 * chunkFrames;
constexpr int framesPerVector = lanes / 2;

inline vd splat (double x) noexcept
{
    vd v;
    for (int i = 0; i < lanes; ++i)
        v[i] = x;
    return v;
}
inline v2 splat2 (double x) noexcept { return v2 { x, x }; }
inline vd& at (double* p) noexcept { return *reinterpret_cast<vd*> (p); }
inline const vd& at (const double* p) noexcept { return *reinterpret_cast<const vd*> (p); }
inline v2& at2 (double* p) noexcept { return *reinterpret_cast<v2*> (p); }
inline const v2& at2 (const double* p) noexcept { return *reinterpret_cast<const v2*> (p); }

template <typename Vector>
inline Vector absLanes (Vector x) noexcept
{
    using Bits = decltype (x < x); // the integer vector of the same shape
    return (Vector) ((Bits) x & (Bits {} + 0x7fffffffffffffffLL));
}

// tanh x = (e^2x - 1) / (e^2x - 1 + 2), with e^2x - 1 found from 2x = n ln2 + r, |r| <= ln2 / 2:
// 2^n (e^r - 1) + (2^n - 1), e^r - 1 by its Taylor series to the 13th power (truncation below
// 1e-17 relative). Computing e^2x - 1 rather than e^2x keeps the relative accuracy near 0. Past
// |x| = 20, tanh is 1 to double precision.
inline vd tanhLanes (vd x) noexcept
{
    const vd limit = splat (20.0);
    x = x < -limit ? -limit : x;
    x = x > limit ? limit : x;
    const vd twice = x + x;

    const vd magic = splat (6755399441055744.0); // 1.5 x 2^52: adding it rounds to an integer
    const vd shifted = twice * splat (1.4426950408889634) + magic;
    const vd n = shifted - magic;
    const vd r = (twice - n * splat (6.93147180369123816490e-01)) - n * splat (1.90821492927058770002e-10);

    vd p = splat (1.0 / 6227020800.0);
    p = p * r + splat (1.0 / 479001600.0);
    p = p * r + splat (1.0 / 39916800.0);
    p = p * r + splat (1.0 / 3628800.0);
    p = p * r + splat (1.0 / 362880.0);
    p = p * r + splat (1.0 / 40320.0);
    p = p * r + splat (1.0 / 5040.0);
    p = p * r + splat (1.0 / 720.0);
    p = p * r + splat (1.0 / 120.0);
    p = p * r + splat (1.0 / 24.0);
    p = p * r + splat (1.0 / 6.0);
    p = p * r + splat (0.5);
    p = p * r + splat (1.0);
    const vd q = p * r; // e^r - 1

    // The low bits of shifted hold n as a two's-complement integer; 2^n goes straight into the
    // exponent bits of 1.
    const vd scale = (vd) ((((vl) shifted - (vl) magic) << 52) + (vl) splat (1.0));
    const vd expm1 = scale * q + (scale - splat (1.0));
    return expm1 / (expm1 + splat (2.0));
}

struct Biquad
{
    v2 b0, b1, b2, a1, a2;
};

Biquad splatBiquad (const BiquadCoefficients& c) noexcept
{
    return { splat2 (c.b0), splat2 (c.b1), splat2 (c.b2), splat2 (c.a1), splat2 (c.a2) };
}

struct BiquadLanes
{
    v2 z1, z2;
};

// The transposed direct form II step, as in biquadStep, for both channels. No test for a
// non-finite result: the blocks that reach this path cannot produce one.
inline v2 biquadLanes (const Biquad& c, BiquadLanes& s, v2 in) noexcept
{
    const v2 y = c.b0 * in + s.z1;
    s.z1 = s.z2 + c.b1 * in - c.a1 * y;
    s.z2 = c.b2 * in - c.a2 * y;
    return y;
}

BiquadLanes load (const BiquadState& l, const BiquadState& r) noexcept { return { v2 { l.z1, r.z1 }, v2 { l.z2, r.z2 } }; }

void store (const BiquadLanes& s, BiquadState& l, BiquadState& r) noexcept
{
    l = { s.z1[0], s.z2[0] };
    r = { s.z1[1], s.z2[1] };
}

// Vectors that cover the first n lanes.
constexpr int vectorsFor (int n) noexcept { return (n + lanes - 1) / lanes; }

// Zeroes the lanes from `from` up to the end of their vector, so that a pass over whole
// vectors never reads a lane that holds nothing.
inline void padVector (double* buffer, int from) noexcept
{
    for (int i = from; i < vectorsFor (from) * lanes; ++i)
        buffer[i] = 0.0;
}

// A level follower, level + k (|x| - level) per sample, runs over a whole block as a weighted
// sum: after n samples it is c^n level + k sum c^(n-1-i) |x_i| with c = 1 - k. The sum goes a
// vector of f frames at a time, each vector weighing its frames k c^(f-1) ... k and the vectors
// before it scaled by c^f; the level it started from rides in the first frame's lanes.
struct LevelSum
{
    vd acc;

    struct Weights
    {
        vd frames, vector;

        explicit Weights (double k) noexcept
        {
            const double c = 1.0 - k;
            double power = 1.0;
            for (int f = framesPerVector - 1; f >= 0; --f, power *= c)
                frames[2 * f] = frames[2 * f + 1] = k * power;
            vector = splat (power);
        }
    };

    void begin (std::array<float, 2> levels) noexcept
    {
        acc = vd {};
        acc[0] = levels[0];
        acc[1] = levels[1];
    }

    // Adds the frames of whole vectors; the caller keeps any frames left over for finish().
    void add (const double* buffer, int vectors, const Weights& w) noexcept
    {
        for (int v = 0; v < vectors; ++v)
            acc = acc * w.vector + w.frames * absLanes (at (buffer + v * lanes));
    }

    // The levels after the summed frames and then `count` more, one frame at a time.
    std::array<float, 2> finish (const double* rest, int count, double k) const noexcept
    {
        double level[2] = {};
        for (int i = 0; i < lanes; ++i)
            level[i % 2] += acc[i];
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c)
                level[c] = level[c] + k * (std::abs (rest[2 * i + c]) - level[c]);
        return { static_cast<float> (level[0]), static_cast<float> (level[1]) };
    }
};

inline void runKernel (const PreampStage::Settings& ps, const EqualiserStage::Settings& es,
                       std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
                       float* left, float* right, int numSamples, float kFloat,
                       std::array<float, 2>& inLevel, std::array<float, 2>& outLevel, const Followers& followers) noexcept
{
    // The followers of the two channels are equal, so one scalar serves both.
    double preMix = preamp[0].preMix, wetMix = preamp[0].wetMix, eqMix = eq[0].eqMix;
    v2 dcPrevIn { preamp[0].dcPrevIn, preamp[1].dcPrevIn };
    v2 dcPrevOut { preamp[0].dcPrevOut, preamp[1].dcPrevOut };
    auto hpf = load (eq[0].hpf, eq[1].hpf), lf = load (eq[0].lowShelf, eq[1].lowShelf), mid = load (eq[0].mid, eq[1].mid),
         hf = load (eq[0].highShelf, eq[1].highShelf), air = load (eq[0].air, eq[1].air);
    const Biquad hpfC = splatBiquad (es.hpf), lfC = splatBiquad (es.lf), midC = splatBiquad (es.mid),
                 hfC = splatBiquad (es.hf), airC = splatBiquad (es.air);

    // Divisions by per-block constants become multiplications by their reciprocals: a rounding
    // apart, far inside the tolerance, and several times cheaper per sample.
    const vd drive = splat (ps.a * ps.gDrive), overA = splat (1.0 / ps.a), hOverA = splat (ps.h / std::max (ps.a, 0.000000001));
    const v2 pole = splat2 (ps.pole);
    const vd kSat = splat (es.kSat), wOverK = splat (es.wSat / es.kSat), dryOfSat = splat (1.0 - es.wSat);
    constexpr double knee = 0.7 * PreampStage::ceilingScale;

    const double k = kFloat;
    const LevelSum::Weights levelWeights (k);
    LevelSum inSum, outSum;
    inSum.begin (inLevel);
    outSum.begin (outLevel);

    // Every buffer holds one chunk, frames interleaved. The preamp's saturator output keeps the
    // previous frame in front of the chunk, for the DC blocker's difference.
    alignas (8 * lanes) double in[chunkLanes], sat[chunkLanes + lanes], dc[chunkLanes], pre[chunkLanes], eqd[chunkLanes];
    // How much of the input and of the processed signal each frame keeps: the two crossfades
    // and the output gain folded into two weights for the preamp, two for the equaliser.
    alignas (8 * lanes) double keepIn[chunkLanes], takeWet[chunkLanes], keepPre[chunkLanes], takeEq[chunkLanes];
    double* const satNow = sat + lanes;

    const bool settled = followers.settled (ps, es, preMix, wetMix, eqMix);
    struct Blend
    {
        double keepIn, takeWet, keepPre, takeEq;
    };
    const auto blendOf = [&ps] (double p, double w, double e) {
        return Blend { (1.0 - p) + p * (1.0 - w), p * w * ps.gOut, 1.0 - e, e };
    };
    const auto fillBlend = [&] (int from, int to, Blend b) {
        for (int i = from; i < to; ++i)
        {
            keepIn[i] = b.keepIn;
            takeWet[i] = b.takeWet;
            keepPre[i] = b.keepPre;
            takeEq[i] = b.takeEq;
        }
    };
    if (settled)
        fillBlend (0, vectorsFor (2 * std::min (chunkFrames, numSamples)) * lanes, blendOf (preMix, wetMix, eqMix));
    const int preFramesSettled = ps.preIn || preMix > 0.000001 ? chunkFrames : 0;
    const int eqFramesSettled = es.eqIn || eqMix > 0.000001 ? chunkFrames : 0;
    Fade fade;

    for (int start = 0; start < numSamples; start += chunkFrames)
    {
        const int n = std::min (chunkFrames, numSamples - start);
        const int nLanes = 2 * n;
        const bool last = start + n == numSamples;
        float* const l = left + start;
        float* const r = right + start;

        for (int i = 0; i < n; ++i)
        {
            in[2 * i] = l[i];
            in[2 * i + 1] = r[i];
        }
        padVector (in, nLanes);
        inSum.add (in, n / framesPerVector, levelWeights);
        if (last)
            inLevel = inSum.finish (in + lanes * (n / framesPerVector), n % framesPerVector, k);

        int preFrames = std::min (n, preFramesSettled), eqFrames = std::min (n, eqFramesSettled);
        if (! settled)
        {
            followers.step (ps, es, n, preMix, wetMix, eqMix, fade);
            for (int i = 0; i < n; ++i)
                fillBlend (2 * i, 2 * i + 2, blendOf (fade.pre[i], fade.wet[i], fade.eq[i]));
            fillBlend (nLanes, vectorsFor (nLanes) * lanes, blendOf (0.0, 0.0, 0.0));
            preFrames = fade.preFrames;
            eqFrames = fade.eqFrames;
        }

        // Preamp: the saturator on every lane at once, then the DC blocker's recursion, then the
        // soft ceiling (only where a sample reaches its knee) and the blend with the input.
        const int preLanes = 2 * preFrames;
        at2 (satNow - 2) = dcPrevIn;
        for (int v = 0; v < vectorsFor (preLanes); ++v)
        {
            const vd t = tanhLanes (drive * at (in + v * lanes));
            at (satNow + v * lanes) = t * overA + t * t * hOverA;
        }
        v2 peak {};
        for (int i = 0; i < preLanes; i += 2)
        {
            const v2 y = (at2 (satNow + i) - at2 (satNow + i - 2)) + pole * dcPrevOut;
            dcPrevOut = y;
            at2 (dc + i) = y;
            peak = peak > absLanes (y) ? peak : absLanes (y);
        }
        if (preLanes > 0)
            dcPrevIn = at2 (satNow + preLanes - 2);
        if (peak[0] >= knee || peak[1] >= knee)
            for (int i = 0; i < preLanes; ++i)
                dc[i] = PreampStage::softCeiling (dc[i]);
        padVector (dc, preLanes);
        for (int v = 0; v < vectorsFor (preLanes); ++v)
        {
            const int i = v * lanes;
            at (pre + i) = at (keepIn + i) * at (in + i) + at (takeWet + i) * at (dc + i);
        }
        for (int i = preLanes; i < nLanes; ++i)
            pre[i] = in[i];

        // Equaliser: high-pass, low shelf and mid in one recursion pass, the saturator on every
        // lane at once, then high shelf, air and the blend with its input.
        const int eqLanes = 2 * eqFrames;
        if (es.hpfActive)
            for (int i = 0; i < eqLanes; i += 2)
                at2 (eqd + i) = biquadLanes (midC, mid, biquadLanes (lfC, lf, biquadLanes (hpfC, hpf, at2 (pre + i))));
        else
            for (int i = 0; i < eqLanes; i += 2)
                at2 (eqd + i) = biquadLanes (midC, mid, biquadLanes (lfC, lf, at2 (pre + i)));
        if (es.satActive)
        {
            padVector (eqd, eqLanes);
            for (int v = 0; v < vectorsFor (eqLanes); ++v)
            {
                vd& u = at (eqd + v * lanes);
                u = u * dryOfSat + tanhLanes (kSat * u) * wOverK;
            }
        }
        for (int i = 0; i < eqLanes; i += 2)
        {
            const v2 w = biquadLanes (airC, air, biquadLanes (hfC, hf, at2 (eqd + i)));
            at2 (eqd + i) = at2 (keepPre + i) * at2 (pre + i) + at2 (takeEq + i) * w;
        }
        for (int i = eqLanes; i < nLanes; ++i)
            eqd[i] = pre[i];

        // The output, rounded to float as the host gets it, is what the output meter follows.
        for (int i = 0; i < nLanes; ++i)
            eqd[i] = static_cast<float> (eqd[i]);
        for (int i = 0; i < n; ++i)
        {
            l[i] = static_cast<float> (eqd[2 * i]);
            r[i] = static_cast<float> (eqd[2 * i + 1]);
        }
        outSum.add (eqd, n / framesPerVector, levelWeights);
        if (last)
            outLevel = outSum.finish (eqd + lanes * (n / framesPerVector), n % framesPerVector, k);
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        preamp[ch].preMix = preMix;
        preamp[ch].wetMix = wetMix;
        preamp[ch].dcPrevIn = dcPrevIn[ch];
        preamp[ch].dcPrevOut = dcPrevOut[ch];
        eq[ch].eqMix = eqMix;
    }
    store (hpf, eq[0].hpf, eq[1].hpf);
    store (lf, eq[0].lowShelf, eq[1].lowShelf);
    store (mid, eq[0].mid, eq[1].mid);
    store (hf, eq[0].highShelf, eq[1].highShelf);
    store (air, eq[0].air, eq[1].air);
}
} // namespace
} // namespace kav::engine::stereo
