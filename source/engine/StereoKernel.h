#pragma once

// The stereo path's kernel. Each file that includes it compiles its own copy, with that file's
// instruction set, floating-point flags and vector width (KAV_STEREO_LANES doubles, defined
// before the include); the crossfade followers, whose values decide when a stage runs, are
// always stepped by the exact code in StereoPath.cpp, whatever the copy.

#include "engine/StereoPath.h"

#include <immintrin.h>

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

// num / den. With AVX-512, from the processor's 14-bit reciprocal, one Newton step and a
// correction by the exact residual, within an ulp of the quotient and several times the
// throughput of a vector division.
inline vd divide (vd num, vd den) noexcept
{
#if KAV_STEREO_LANES == 8
    vd y = (vd) _mm512_rcp14_pd ((__m512d) den);
    y = y + y * (splat (1.0) - den * y);
    const vd q = num * y;
    return q + (num - den * q) * y;
#else
    return num / den;
#endif
}

// a b + c and c - a b for the recursions, fused where the copy has FMA: which product is
// fused decides how long the filters' loop-carried chains are, so it is not left to the
// compiler. Templates, so that only the register widths a copy uses are ever compiled.
template <typename V>
inline V mulAdd (V a, V b, V c) noexcept
{
#ifdef __FMA__
    if constexpr (sizeof (V) == 16)
        return (V) _mm_fmadd_pd ((__m128d) a, (__m128d) b, (__m128d) c);
    else if constexpr (sizeof (V) == 32)
        return (V) _mm256_fmadd_pd ((__m256d) a, (__m256d) b, (__m256d) c);
    else
        return (V) _mm512_fmadd_pd ((__m512d) a, (__m512d) b, (__m512d) c);
#else
    return a * b + c;
#endif
}

template <typename V>
inline V mulSubFrom (V c, V a, V b) noexcept
{
#ifdef __FMA__
    if constexpr (sizeof (V) == 16)
        return (V) _mm_fnmadd_pd ((__m128d) a, (__m128d) b, (__m128d) c);
    else if constexpr (sizeof (V) == 32)
        return (V) _mm256_fnmadd_pd ((__m256d) a, (__m256d) b, (__m256d) c);
    else
        return (V) _mm512_fnmadd_pd ((__m512d) a, (__m512d) b, (__m512d) c);
#else
    return c - a * b;
#endif
}

// tanh x = (e^2x - 1) / (e^2x - 1 + 2), with e^2x - 1 found from 2x = n ln2 + r, |r| <= ln2 / 2:
// 2^n (e^r - 1) + (2^n - 1), e^r - 1 by its Taylor series to the 13th power (truncation below
// 1e-17 relative). Computing e^2x - 1 rather than e^2x keeps the relative accuracy near 0. Past
// |x| = 20, tanh is 1 to double precision.
//
// It takes 2x, which the callers fold into the gain they apply anyway.
inline vd tanhOfHalf (vd twice) noexcept
{
    const vd limit = splat (40.0);
    twice = twice < -limit ? -limit : twice;
    twice = twice > limit ? limit : twice;

    const vd magic = splat (6755399441055744.0); // 1.5 x 2^52: adding it rounds to an integer
    const vd shifted = twice * splat (1.4426950408889634) + magic;
    const vd n = shifted - magic;
    const vd r = (twice - n * splat (6.93147180369123816490e-01)) - n * splat (1.90821492927058770002e-10);

    // e^r - 1 = r + r^2 / 2! + ... + r^13 / 13!, in Estrin's scheme: the terms pair up and the
    // pairs combine by powers of r, so that four multiply-adds, not thirteen, stand in line.
    const vd r2 = r * r, r3 = r2 * r, r4 = r2 * r2;
    const auto pair = [r] (double low, double high) { return splat (low) + splat (high) * r; };
    const vd p01 = r * pair (1.0, 1.0 / 2.0), p23 = pair (1.0 / 6.0, 1.0 / 24.0), p45 = pair (1.0 / 120.0, 1.0 / 720.0),
             p67 = pair (1.0 / 5040.0, 1.0 / 40320.0), p89 = pair (1.0 / 362880.0, 1.0 / 3628800.0),
             p1011 = pair (1.0 / 39916800.0, 1.0 / 479001600.0), p12 = splat (1.0 / 6227020800.0);
    const vd low = p23 + p45 * r2, high = (p89 + p1011 * r2) + p12 * r4;
    const vd q = p01 + r3 * (low + r4 * (p67 + high * r2)); // e^r - 1

    // The low bits of shifted hold n as a two's-complement integer; 2^n goes straight into the
    // exponent bits of 1.
    const vd scale = (vd) ((((vl) shifted - (vl) magic) << 52) + (vl) splat (1.0));
    const vd expm1 = scale * q + (scale - splat (1.0));
    return divide (expm1, expm1 + splat (2.0));
}

// tanh of each of count values, for the tangent's accuracy test.
inline void tanhEach (const double* in, double* out, int count) noexcept
{
    for (int start = 0; start < count; start += lanes)
    {
        alignas (8 * lanes) double buffer[lanes] {};
        const int n = std::min (lanes, count - start);
        std::copy (in + start, in + start + n, buffer);
        at (buffer) = tanhOfHalf (at (buffer) + at (buffer));
        std::copy (buffer, buffer + n, out + start);
    }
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
// non-finite result: the blocks that reach this path cannot produce one. The loop-carried
// chain is z1 -> y -> z1, two multiply-adds.
inline v2 biquadLanes (const Biquad& c, BiquadLanes& s, v2 in) noexcept
{
    const v2 y = mulAdd (c.b0, in, s.z1);
    s.z1 = mulSubFrom (mulAdd (c.b1, in, s.z2), c.a1, y);
    s.z2 = mulSubFrom (c.b2 * in, c.a2, y);
    return y;
}

BiquadLanes load (const BiquadState& l, const BiquadState& r) noexcept { return { v2 { l.z1, r.z1 }, v2 { l.z2, r.z2 } }; }

void store (const BiquadLanes& s, BiquadState& l, BiquadState& r) noexcept
{
    l = { s.z1[0], s.z2[0] };
    r = { s.z1[1], s.z2[1] };
}

#if KAV_STEREO_LANES >= 4
// Plain register types for the wavefronts, without the buffers' alignment and aliasing.
using v4 = double __attribute__ ((vector_size (32)));
using v8 = double __attribute__ ((vector_size (64)));

// Filter sections side by side as a wavefront: a register holds each section's two channels,
// each section a frame behind the one before it, so that one step of multiply-adds advances
// them all, and a section's input is the step before's output of the section ahead, moved up
// by two lanes. The recursion is as long as one section's. Lanes past the sections stay 0.
template <typename V, int sections>
struct Wavefront
{
    static constexpr int width = sizeof (V) / sizeof (double);
    static_assert (2 * sections <= width);
    using Mask = decltype (V {} < V {});
    using Coefficients = std::array<const Biquad*, static_cast<std::size_t> (sections)>;
    using States = std::array<BiquadLanes*, static_cast<std::size_t> (sections)>;
    V b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, z1 {}, z2 {}, out {};

    Wavefront (const Coefficients& coefficients, const States& states) noexcept
    {
        // Each register from the sections' pairs of lanes, by shuffles rather than lane by
        // lane through memory.
        const auto lanesOf = [] (auto pairOf) {
            const auto pair = [&] (int k) { return k < sections ? pairOf (k) : v2 {}; };
            const v4 low = __builtin_shufflevector (pair (0), pair (1), 0, 1, 2, 3);
            if constexpr (width == 4)
                return V (low);
            else
                return V (__builtin_shufflevector (low, __builtin_shufflevector (pair (2), pair (3), 0, 1, 2, 3), 0, 1, 2, 3, 4, 5, 6, 7));
        };
        b0 = lanesOf ([&] (int k) { return coefficients[static_cast<std::size_t> (k)]->b0; });
        b1 = lanesOf ([&] (int k) { return coefficients[static_cast<std::size_t> (k)]->b1; });
        b2 = lanesOf ([&] (int k) { return coefficients[static_cast<std::size_t> (k)]->b2; });
        a1 = lanesOf ([&] (int k) { return coefficients[static_cast<std::size_t> (k)]->a1; });
        a2 = lanesOf ([&] (int k) { return coefficients[static_cast<std::size_t> (k)]->a2; });
        z1 = lanesOf ([&] (int k) { return states[static_cast<std::size_t> (k)]->z1; });
        z2 = lanesOf ([&] (int k) { return states[static_cast<std::size_t> (k)]->z2; });
    }

    void storeStates (const States& states) const noexcept
    {
        for (int k = 0; k < sections; ++k)
            *states[static_cast<std::size_t> (k)] = { v2 { z1[2 * k], z1[2 * k + 1] }, v2 { z2[2 * k], z2[2 * k + 1] } };
    }

    // The last section's output of the step before: the frame sections - 1 steps back.
    v2 lastOut() const noexcept
    {
        if constexpr (width == 8)
            return __builtin_shufflevector (out, out, 2 * sections - 2, 2 * sections - 1);
        else
            return (v2) _mm256_extractf128_pd ((__m256d) out, 1);
    }

    // One step, v entering the first section. When `edge`, only the sections first to last
    // change their state; the others have no frame to work on.
    template <bool edge>
    void step (v2 v, int first, int last) noexcept
    {
        // v's lanes, then those of the sections ahead: one two-source permute or insert.
        V x;
        if constexpr (width == 8)
            x = (V) _mm512_permutex2var_pd (_mm512_castpd128_pd512 ((__m128d) v), _mm512_set_epi64 (13, 12, 11, 10, 9, 8, 1, 0),
                                            (__m512d) out);
        else
            x = (V) _mm256_insertf128_pd (_mm256_castpd128_pd256 ((__m128d) v), _mm256_castpd256_pd128 ((__m256d) out), 1);
        const V y = mulAdd (b0, x, z1);
        V nextZ1 = mulSubFrom (mulAdd (b1, x, z2), a1, y);
        V nextZ2 = mulSubFrom (b2 * x, a2, y);
        if constexpr (edge)
        {
            Mask section; // each lane's
            if constexpr (width == 8)
                section = Mask { 0, 0, 1, 1, 2, 2, 3, 3 };
            else
                section = Mask { 0, 0, 1, 1 };
            const Mask works = (section >= first) & (section <= last);
            nextZ1 = works ? nextZ1 : z1;
            nextZ2 = works ? nextZ2 : z2;
        }
        z1 = nextZ1;
        z2 = nextZ2;
        out = y;
    }
};
#endif

// Vectors that cover the first n lanes.
constexpr int vectorsFor (int n) noexcept { return (n + lanes - 1) / lanes; }

// Zeroes the lanes from `from` up to the end of their vector, so that a pass over whole
// vectors never reads a lane that holds nothing.
inline void padVector (double* buffer, int from) noexcept
{
    for (int i = from; i < vectorsFor (from) * lanes; ++i)
        buffer[i] = 0.0;
}

inline void runKernel (const PreampStage::Settings& ps, const EqualiserStage::Settings& es,
                       std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
                       float* left, float* right, int numSamples, float kFloat,
                       std::array<float, 2>& inLevel, std::array<float, 2>& outLevel, const Followers& followers) noexcept
{
    // The followers of the two channels are equal, so one scalar serves both.
    double preMix = preamp[0].preMix, wetMix = preamp[0].wetMix, eqMix = eq[0].eqMix;
    v2 dcPrevOut { preamp[0].dcPrevOut, preamp[1].dcPrevOut };
    auto hpf = load (eq[0].hpf, eq[1].hpf), lf = load (eq[0].lowShelf, eq[1].lowShelf), mid = load (eq[0].mid, eq[1].mid),
         hf = load (eq[0].highShelf, eq[1].highShelf), air = load (eq[0].air, eq[1].air);
    const Biquad hpfC = splatBiquad (es.hpf), lfC = splatBiquad (es.lf), midC = splatBiquad (es.mid),
                 hfC = splatBiquad (es.hf), airC = splatBiquad (es.air);

    // Divisions by per-block constants become multiplications by their reciprocals: a rounding
    // apart, far inside the tolerance, and several times cheaper per sample.
    const vd twiceDrive = splat (2.0 * ps.a * ps.gDrive), overA = splat (1.0 / ps.a), hOverA = splat (ps.h / std::max (ps.a, 0.000000001));
    const v2 pole = splat2 (ps.pole);
    const vd twiceKSat = splat (2.0 * es.kSat), wOverK = splat (es.wSat / es.kSat), dryOfSat = splat (1.0 - es.wSat);
    constexpr double knee = 0.7 * PreampStage::ceilingScale;

    // The meters follow frame by frame in double, level (1 - k) + k |x|, their chains running
    // beside the filters': the input's in the preamp's pass, the output's in the last one.
    const double k = kFloat;
    const v2 meterKeep = splat2 (1.0 - k), meterTake = splat2 (k);
    v2 inMeter { inLevel[0], inLevel[1] }, outMeter { outLevel[0], outLevel[1] };

    // Every buffer holds one chunk, frames interleaved.
    alignas (8 * lanes) double in[chunkLanes], sat[chunkLanes], pre[chunkLanes], eqd[chunkLanes];

    // How much of the input and of the processed signal each frame keeps: the two crossfades
    // and the output gain folded into two weights for the preamp, two for the equaliser.
    struct Blend
    {
        v2 keepIn, takeWet, keepPre, takeEq;
    };
    const auto blendOf = [&ps] (double p, double w, double e) {
        const double keepIn = (1.0 - p) + p * (1.0 - w), takeWet = p * w * ps.gOut;
        return Blend { splat2 (keepIn), splat2 (takeWet), splat2 (1.0 - e), splat2 (e) };
    };
    // Settled followers give every frame the same weights: one entry, read with a stride of 0.
    Blend blends[chunkFrames];
    const bool settled = followers.settled (ps, es, preMix, wetMix, eqMix);
    const int blendStride = settled ? 0 : 1;
    if (settled)
        blends[0] = blendOf (preMix, wetMix, eqMix);
    const int preFramesSettled = ps.preIn || preMix > 0.000001 ? chunkFrames : 0;
    const int eqFramesSettled = es.eqIn || eqMix > 0.000001 ? chunkFrames : 0;
    Fade fade;

    // A high-pass below its lowest setting is left out and keeps its state: an identity
    // section with empty state passes the signal through unchanged in its place.
    const Biquad identity = splatBiquad (BiquadCoefficients {});
    BiquadLanes noState {};
    const Biquad& hpfRun = es.hpfActive ? hpfC : identity;
    BiquadLanes& hpfState = es.hpfActive ? hpf : noState;
    v2 satPrev { preamp[0].dcPrevIn, preamp[1].dcPrevIn }; // the saturator's previous output

    // The input meter, then the DC blocker, soft ceiling and blend of the preamp for one frame.
    const auto preampFrame = [&]<bool runPre> (int f) {
        const int i = 2 * f;
        v2 v = at2 (in + i);
        inMeter = mulAdd (meterKeep, inMeter, meterTake * absLanes (v));
        if constexpr (runPre)
        {
            const v2 s = at2 (sat + i);
            const v2 y = mulAdd (pole, dcPrevOut, s - satPrev);
            satPrev = s;
            dcPrevOut = y;
            v2 limited = y;
            if (_mm_movemask_pd ((__m128d) (absLanes (y) >= splat2 (knee))) != 0)
                limited = v2 { PreampStage::softCeiling (y[0]), PreampStage::softCeiling (y[1]) };
            const Blend& b = blends[f * blendStride];
            v = b.keepIn * v + b.takeWet * limited;
        }
        at2 (pre + i) = v;
        return v;
    };

    // The preamp, then high-pass, low shelf and mid: one pass over the frames, so that their
    // recursions run side by side. Either stage may be switched out for the frames at the
    // chunk's end.
    const auto preampAndLowBands = [&]<bool runPre, bool runEq> (int from, int to) {
#if KAV_STEREO_LANES == 8
        if constexpr (runEq)
        {
            if (from >= to)
                return;
            // High-pass, low shelf and mid, each a frame behind the one before.
            Wavefront<v8, 3> bands ({ &hpfRun, &lfC, &midC }, { &hpfState, &lf, &mid });
            // The first two and the last two steps have sections without a frame to work on:
            // section k works on frame t - k.
            const auto edgeStep = [&] (int t) {
                bands.step<true> (t < to ? preampFrame.template operator()<runPre> (t) : v2 {}, std::max (0, t - to + 1), t - from);
                if (t - 2 >= from)
                    at2 (eqd + 2 * (t - 2)) = bands.lastOut();
            };
            for (int t = from; t < std::min (from + 2, to + 2); ++t)
                edgeStep (t);
            {
                // A copy that nothing else refers to, so that it stays in registers.
                auto running = bands;
                for (int t = from + 2; t < to; ++t)
                {
                    running.step<false> (preampFrame.template operator()<runPre> (t), 0, 2);
                    at2 (eqd + 2 * (t - 2)) = running.lastOut();
                }
                bands = running;
            }
            for (int t = std::max (from + 2, to); t < to + 2; ++t)
                edgeStep (t);
            bands.storeStates ({ &hpfState, &lf, &mid });
            return;
        }
#endif
        for (int f = from; f < to; ++f)
        {
            const v2 v = preampFrame.template operator()<runPre> (f);
            if constexpr (runEq)
                at2 (eqd + 2 * f) = biquadLanes (midC, mid, biquadLanes (lfC, lf, biquadLanes (hpfRun, hpfState, v)));
        }
    };

    // The blend of the equaliser with its input for one frame, given the equaliser's output w,
    // and the output's rounding to float and its meter.
    const auto outputFrame = [&]<bool runEq> (int f, v2 w, float* l, float* r) {
        const int i = 2 * f;
        v2 out = at2 (pre + i);
        if constexpr (runEq)
        {
            const Blend& b = blends[f * blendStride];
            out = b.keepPre * out + b.takeEq * w;
        }
        using v2f = float __attribute__ ((vector_size (8)));
        const v2f rounded = __builtin_convertvector (out, v2f);
        l[f] = rounded[0];
        r[f] = rounded[1];
        outMeter = mulAdd (meterKeep, outMeter, meterTake * absLanes (__builtin_convertvector (rounded, v2)));
    };

    // High shelf and air, then the output.
    const auto highBandsAndOutput = [&]<bool runEq> (int from, int to, float* l, float* r) {
#if KAV_STEREO_LANES >= 4
        if constexpr (runEq)
        {
            if (from >= to)
                return;
            // High shelf and air, the air shelf a frame behind.
            Wavefront<v4, 2> bands ({ &hfC, &airC }, { &hf, &air });
            bands.step<true> (at2 (eqd + 2 * from), 0, 0);
            {
                // A copy that nothing else refers to, so that it stays in registers.
                auto running = bands;
                for (int t = from + 1; t < to; ++t)
                {
                    running.step<false> (at2 (eqd + 2 * t), 0, 1);
                    outputFrame.template operator()<true> (t - 1, running.lastOut(), l, r);
                }
                bands = running;
            }
            bands.step<true> (v2 {}, 1, 1);
            outputFrame.template operator()<true> (to - 1, bands.lastOut(), l, r);
            bands.storeStates ({ &hf, &air });
            return;
        }
#endif
        for (int f = from; f < to; ++f)
            outputFrame.template operator()<runEq> (f, runEq ? biquadLanes (airC, air, biquadLanes (hfC, hf, at2 (eqd + 2 * f))) : v2 {}, l, r);
    };

    for (int start = 0; start < numSamples; start += chunkFrames)
    {
        const int n = std::min (chunkFrames, numSamples - start);
        const int nLanes = 2 * n;
        float* const l = left + start;
        float* const r = right + start;

        for (int i = 0; i < n; ++i)
        {
            in[2 * i] = l[i];
            in[2 * i + 1] = r[i];
        }
        padVector (in, nLanes);

        int preFrames = std::min (n, preFramesSettled), eqFrames = std::min (n, eqFramesSettled);
        if (! settled)
        {
            followers.step (ps, es, n, preMix, wetMix, eqMix, fade);
            for (int i = 0; i < n; ++i)
                blends[i] = blendOf (fade.pre[i], fade.wet[i], fade.eq[i]);
            preFrames = fade.preFrames;
            eqFrames = fade.eqFrames;
        }

        // The preamp's saturator, on every lane at once.
        for (int v = 0; v < vectorsFor (2 * preFrames); ++v)
        {
            const vd t = tanhOfHalf (twiceDrive * at (in + v * lanes));
            at (sat + v * lanes) = t * overA + t * t * hOverA;
        }

        const int both = std::min (preFrames, eqFrames), either = std::max (preFrames, eqFrames);
        preampAndLowBands.operator()<true, true> (0, both);
        if (preFrames > eqFrames)
            preampAndLowBands.operator()<true, false> (both, either);
        else
            preampAndLowBands.operator()<false, true> (both, either);
        preampAndLowBands.operator()<false, false> (either, n);

        // The equaliser's saturator, on every lane at once.
        if (es.satActive)
        {
            padVector (eqd, 2 * eqFrames);
            for (int v = 0; v < vectorsFor (2 * eqFrames); ++v)
            {
                vd& u = at (eqd + v * lanes);
                u = u * dryOfSat + tanhOfHalf (twiceKSat * u) * wOverK;
            }
        }

        highBandsAndOutput.operator()<true> (0, eqFrames, l, r);
        highBandsAndOutput.operator()<false> (eqFrames, n, l, r);
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        preamp[ch].preMix = preMix;
        preamp[ch].wetMix = wetMix;
        preamp[ch].dcPrevIn = satPrev[ch];
        preamp[ch].dcPrevOut = dcPrevOut[ch];
        eq[ch].eqMix = eqMix;
    }
    store (hpf, eq[0].hpf, eq[1].hpf);
    store (lf, eq[0].lowShelf, eq[1].lowShelf);
    store (mid, eq[0].mid, eq[1].mid);
    store (hf, eq[0].highShelf, eq[1].highShelf);
    store (air, eq[0].air, eq[1].air);
    // A finite input can still give an infinite output (a sample near the float limit into
    // boosted shelves); the meter then starts again from silence, as the per-sample path's does,
    // instead of staying infinite for good.
    const auto finiteOrZero = [] (double level) {
        const auto f = static_cast<float> (level);
        return std::isfinite (f) ? f : 0.0f;
    };
    inLevel = { finiteOrZero (inMeter[0]), finiteOrZero (inMeter[1]) };
    outLevel = { finiteOrZero (outMeter[0]), finiteOrZero (outMeter[1]) };
}
} // namespace
} // namespace kav::engine::stereo
