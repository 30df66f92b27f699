#pragma once

// The stereo path's kernel. Each file that includes it compiles its own copy, with that file's
// instruction set and floating-point flags; the followers, whose values decide when a stage is
// gated, are always computed by the exact code in StereoPath.cpp, whatever the copy.

#include "engine/StereoPath.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace kav::engine::stereo
{
// The follower updates, done exactly as the per-sample steps do them.
struct Followers
{
    // Level followers of two channels over n samples.
    void (*levels) (const float* left, const float* right, int n, float k, float& levelLeft, float& levelRight) noexcept;
    // The crossfade followers over n samples, with each sample's values and whether each stage runs.
    void (*crossfades) (const PreampStage::Settings& ps, const EqualiserStage::Settings& es, int n,
                        double& preMix, double& wetMix, double& eqMix, double* pre, double* wet, double* eqm,
                        bool* preRuns, bool* eqRuns) noexcept;
};

namespace
{
// Two doubles, one per channel. Plain SSE2, which every x86-64 processor has.
using v2 = double __attribute__ ((vector_size (16)));

v2 splat (double x) noexcept { return v2 { x, x }; }

// e^x for |x| <= 40: x = n ln2 + r with |r| <= ln2 / 2, e^r by its Taylor series to the 13th
// power (truncation below 1e-17 relative), 2^n put straight into the exponent bits.
v2 exp2Lanes (v2 x) noexcept
{
    const v2 magic = splat (6755399441055744.0); // 1.5 x 2^52: adding it rounds to an integer
    const v2 shifted = x * splat (1.4426950408889634) + magic;
    const v2 n = shifted - magic;
    const v2 r = (x - n * splat (6.93147180369123816490e-01)) - n * splat (1.90821492927058770002e-10);

    v2 p = splat (1.0 / 6227020800.0);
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
    p = p * r + splat (1.0);

    // The low bits of shifted hold n as a two's-complement integer.
    const __m128i exponent = _mm_slli_epi64 (_mm_sub_epi64 (_mm_castpd_si128 ((__m128d) shifted), _mm_castpd_si128 ((__m128d) magic)), 52);
    return (v2) _mm_castsi128_pd (_mm_add_epi64 (_mm_castpd_si128 ((__m128d) p), exponent));
}

// tanh x = (e^2x - 1) / (e^2x + 1). Past |x| = 20 tanh is 1 to double precision. Near 0 the
// subtraction loses relative precision but its absolute error stays below 3e-16, which is
// what the signal sees.
v2 tanhLanes (v2 x) noexcept
{
    const v2 limited = (v2) _mm_min_pd (_mm_max_pd ((__m128d) x, (__m128d) splat (-20.0)), (__m128d) splat (20.0));
    const v2 e = exp2Lanes (limited + limited);
    return (e - splat (1.0)) / (e + splat (1.0));
}

struct BiquadLanes
{
    v2 z1, z2;
};

// The transposed direct form II step, as in biquadStep, for both channels. No test for a
// non-finite result: the blocks that reach this path cannot produce one.
v2 biquadLanes (const BiquadCoefficients& c, BiquadLanes& s, v2 in) noexcept
{
    const v2 y = splat (c.b0) * in + s.z1;
    s.z1 = s.z2 + splat (c.b1) * in - splat (c.a1) * y;
    s.z2 = splat (c.b2) * in - splat (c.a2) * y;
    return y;
}

BiquadLanes load (const BiquadState& l, const BiquadState& r) noexcept { return { v2 { l.z1, r.z1 }, v2 { l.z2, r.z2 } }; }

void store (const BiquadLanes& s, BiquadState& l, BiquadState& r) noexcept
{
    l = { s.z1[0], s.z2[0] };
    r = { s.z1[1], s.z2[1] };
}


inline void runKernel (const PreampStage::Settings& ps, const EqualiserStage::Settings& es,
              std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
              float* left, float* right, int numSamples, float k,
              std::array<float, 2>& inLevel, std::array<float, 2>& outLevel, const Followers& followers) noexcept
{
    // The followers of the two channels are equal, so one scalar serves both.
    double preMix = preamp[0].preMix, wetMix = preamp[0].wetMix, eqMix = eq[0].eqMix;
    v2 dcPrevIn { preamp[0].dcPrevIn, preamp[1].dcPrevIn };
    v2 dcPrevOut { preamp[0].dcPrevOut, preamp[1].dcPrevOut };
    auto hpf = load (eq[0].hpf, eq[1].hpf), lf = load (eq[0].lowShelf, eq[1].lowShelf), mid = load (eq[0].mid, eq[1].mid),
         hf = load (eq[0].highShelf, eq[1].highShelf), air = load (eq[0].air, eq[1].air);
    float inL = inLevel[0], inR = inLevel[1], outL = outLevel[0], outR = outLevel[1];

    // Divisions by per-block constants become multiplications by their reciprocals: a rounding
    // apart, far inside the tolerance, and several times cheaper per sample.
    const v2 a = splat (ps.a), overA = splat (1.0 / ps.a), hOverA = splat (ps.h / std::max (ps.a, 0.000000001));
    const v2 gDrive = splat (ps.gDrive), gOut = splat (ps.gOut), pole = splat (ps.pole);
    const v2 kSat = splat (es.kSat), wOverK = splat (es.wSat / es.kSat), dryOfSat = splat (1.0 - es.wSat);
    constexpr double knee = 0.7 * PreampStage::ceilingScale;

    // The block goes through in chunks, and each chunk in passes: what depends only on the
    // chunk's input (the followers, the preamp's tanh) runs first with no sample waiting on
    // another, then each recursion runs on its own, with the equaliser's tanh between them.
    constexpr int chunk = 64;
    v2 x[chunk], sat[chunk], v[chunk], u[chunk];
    double pre[chunk], wet[chunk], eqm[chunk];
    bool preRuns[chunk], eqRuns[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        float* const l = left + start;
        float* const r = right + start;

        followers.levels (l, r, n, k, inL, inR);
        followers.crossfades (ps, es, n, preMix, wetMix, eqMix, pre, wet, eqm, preRuns, eqRuns);
        for (int i = 0; i < n; ++i)
            x[i] = v2 { l[i], r[i] };

        for (int i = 0; i < n; ++i)
        {
            const v2 t = tanhLanes (a * (x[i] * gDrive));
            sat[i] = t * overA + t * t * hOverA;
        }

        for (int i = 0; i < n; ++i)
        {
            if (! preRuns[i])
            {
                v[i] = x[i];
                continue;
            }
            v2 y = (sat[i] - dcPrevIn) + pole * dcPrevOut;
            dcPrevIn = sat[i];
            dcPrevOut = y;
            if (std::abs (y[0]) >= knee || std::abs (y[1]) >= knee)
                y = v2 { PreampStage::softCeiling (y[0]), PreampStage::softCeiling (y[1]) };
            const v2 m = x[i] * splat (1.0 - wet[i]) + splat (wet[i]) * (gOut * y);
            v[i] = x[i] * splat (1.0 - pre[i]) + splat (pre[i]) * m;
        }

        for (int i = 0; i < n; ++i)
        {
            if (! eqRuns[i])
                continue;
            v2 w = v[i];
            if (es.hpfActive)
                w = biquadLanes (es.hpf, hpf, w);
            w = biquadLanes (es.lf, lf, w);
            u[i] = biquadLanes (es.mid, mid, w);
        }

        if (es.satActive)
            for (int i = 0; i < n; ++i)
                u[i] = u[i] * dryOfSat + tanhLanes (kSat * u[i]) * wOverK;

        for (int i = 0; i < n; ++i)
        {
            v2 out = v[i];
            if (eqRuns[i])
            {
                const v2 w = biquadLanes (es.air, air, biquadLanes (es.hf, hf, u[i]));
                out = v[i] * splat (1.0 - eqm[i]) + splat (eqm[i]) * w;
            }
            l[i] = static_cast<float> (out[0]);
            r[i] = static_cast<float> (out[1]);
        }
        followers.levels (l, r, n, k, outL, outR);
    }

    for (size_t c = 0; c < 2; ++c)
    {
        preamp[c].preMix = preMix;
        preamp[c].wetMix = wetMix;
        preamp[c].dcPrevIn = dcPrevIn[c];
        preamp[c].dcPrevOut = dcPrevOut[c];
        eq[c].eqMix = eqMix;
    }
    store (hpf, eq[0].hpf, eq[1].hpf);
    store (lf, eq[0].lowShelf, eq[1].lowShelf);
    store (mid, eq[0].mid, eq[1].mid);
    store (hf, eq[0].highShelf, eq[1].highShelf);
    store (air, eq[0].air, eq[1].air);
    inLevel = { inL, inR };
    outLevel = { outL, outR };
}
} // namespace
} // namespace kav::engine::stereo
