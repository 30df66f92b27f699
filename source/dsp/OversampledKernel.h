#pragma once

// The HQ copy of the stereo path's kernel: both saturators run oversampled, so that the
// harmonics they make above half the sample rate are filtered away instead of folding back into
// the audio band. Included at the end of StereoKernel.h, so that every copy of that kernel (every
// instruction set) has its own copy of this one, built from the same passes and lanes.
//
// The preamp runs at twice the rate from its input to its blend: its saturator, DC blocker, soft
// ceiling and both crossfades, so that its dry share goes through the very same filters as its
// processed share. The equaliser's bands run at the sample rate; only its saturator runs at eight
// times the rate, and the equaliser's own input goes up and down beside it through the same
// filters, so that the eq_in crossfade blends two signals that are aligned in time and phase.
// The filters are polyphase half-band IIR filters (two branches of first-order allpass sections):
// steep and short, with a delay of a few samples.
//
// A block goes through the HQ kernel a chunk at a time, in these passes:
//   convertFinite            the float channels into doubles (a sample that is not finite as 0);
//   preampUp                 the input at twice the rate;
//   saturateDriven           the preamp's saturator on as many samples at once as a vector holds;
//   preampAndLowBands        DC blocker, ceiling and blend at twice the rate, back down to the
//                            sample rate, then high-pass, low shelf and mid, frame by frame;
//   equaliserUp              the mid band's output and the equaliser's input at eight times the rate;
//   saturateOversampled      the equaliser's saturator on as many samples at once as a vector holds;
//   equaliserDownAndOutput   back down, high shelf and air, the blend, the rounding to float
//                            into the channels and the output meter, frame by frame.

#include <cstring>
#include <type_traits>

namespace kav::engine::stereo
{
namespace
{
// Four doubles, the equaliser's saturator input and its own input, left and right: one vector
// where the copy's vectors hold four, two frames where they hold two (a vector of four then
// compiles to lane moves through memory).
struct FramePair
{
    Frame low, high;
};
using Quad = std::conditional_t<(lanes >= 4), Lanes<4>, FramePair>;

template <typename Q = Quad>
inline Q quadOf (Frame low, Frame high) noexcept
{
    if constexpr (std::is_same_v<Q, FramePair>)
        return FramePair { low, high };
    else
        return join (low, high);
}

inline Frame lowOf (Lanes<4> q) noexcept { return pair<0> (q); }
inline Frame highOf (Lanes<4> q) noexcept { return pair<1> (q); }
inline Frame lowOf (FramePair q) noexcept { return q.low; }
inline Frame highOf (FramePair q) noexcept { return q.high; }

// What the filters below need of a pair of frames.
inline FramePair operator+ (FramePair a, FramePair b) noexcept { return { a.low + b.low, a.high + b.high }; }
inline FramePair operator* (FramePair a, FramePair b) noexcept { return { a.low * b.low, a.high * b.high }; }
inline FramePair mulAdd (FramePair a, FramePair b, FramePair c) noexcept
{
    return { mulAdd (a.low, b.low, c.low), mulAdd (a.high, b.high, c.high) };
}
inline FramePair mulSubFrom (FramePair c, FramePair a, FramePair b) noexcept
{
    return { mulSubFrom (c.low, a.low, b.low), mulSubFrom (c.high, a.high, b.high) };
}

template <typename V>
inline V spread (double x) noexcept
{
    if constexpr (std::is_same_v<V, FramePair>)
        return { splat<Frame> (x), splat<Frame> (x) };
    else
        return splat<V> (x);
}

// Half-band filters as polyphase allpass pairs, designed for a given transition band (the
// elliptic design of Valenzuela and Constantinides). The coefficients alternate between the two
// branches, the first branch taking those of even index.
//
// Between the sample rate and twice it: flat to 0.479 of the sample rate and at least 72 dB down
// from 0.521 of it (at 48 kHz, the fifth harmonic of 5 kHz, 25 kHz, is 72 dB down before it could
// fold back to 23 kHz).
constexpr double steepHalfband[] = { 0.07178178081117984, 0.25030997502896596, 0.4604132860152802, 0.6453408773851611,
                                     0.7856091487703771, 0.8867769087239086, 0.96434219191545 };
// Between twice and four times the rate, and between four and eight times: the band below the
// steep filter's stop band passes, and at least 60 dB down from 0.37 of the higher rate, which
// is what could fold back onto it.
constexpr double wideHalfband[] = { 0.1413486811361368, 0.5899948722740641 };

// The memory of one half-band filter with n sections, in lanes V.
template <typename V, int n>
struct Halfband
{
    V in[n] {}, out[n] {}; // each section's previous input and output
    V odd {};              // a decimator's odd input sample, taken by the branch a sample late
};

// The sections first, first + 2, ... of a half-band's filter in series: y = c x + x1 - c y1,
// written so that the chain from one output to the next is a single multiply-add.
template <int n, typename V>
inline V branch (const double (&c)[n], Halfband<V, n>& m, int first, V x) noexcept
{
    for (int k = first; k < n; k += 2)
    {
        const V y = mulSubFrom (mulAdd (spread<V> (c[k]), x, m.in[k]), spread<V> (c[k]), m.out[k]);
        m.in[k] = x;
        m.out[k] = y;
        x = y;
    }
    return x;
}

// One sample in, the two samples of twice the rate out, the earlier first.
template <int n, typename V>
inline void upsample (const double (&c)[n], Halfband<V, n>& m, V x, V& early, V& late) noexcept
{
    early = branch (c, m, 0, x);
    late = branch (c, m, 1, x);
}

// Two samples in, one out at half the rate.
template <int n, typename V>
inline V downsample (const double (&c)[n], Halfband<V, n>& m, V early, V late) noexcept
{
    const V a = branch (c, m, 0, early);
    const V b = branch (c, m, 1, m.odd);
    m.odd = late;
    return spread<V> (0.5) * (a + b);
}

constexpr int steepSections = static_cast<int> (std::size (steepHalfband));
constexpr int wideSections = static_cast<int> (std::size (wideHalfband));

// Everything the HQ path carries from block to block besides the stages' own state.
struct OversampledFilters
{
    Halfband<Frame, steepSections> preUp, preDown;
    Halfband<Quad, steepSections> eqUp2, eqDown2;
    Halfband<Quad, wideSections> eqUp4, eqDown4, eqUp8, eqDown8;
};
static_assert (sizeof (OversampledFilters) <= sizeof (OversampledMemory::words));

// The equaliser's saturator works on this many values per frame: eight samples, two channels.
constexpr int eqLanesPerFrame = 16;

// The chunk at the higher rates.
struct OversampledChunk
{
    alignas (8 * lanes) double up[4 * chunkFrames];  // the input at twice the rate: per frame, the early
                                                     // sample's left and right, then the late one's
    alignas (8 * lanes) double sat[4 * chunkFrames]; // the preamp's saturator, the same way
    alignas (8 * lanes) double eqWet[eqLanesPerFrame * chunkFrames]; // the equaliser's saturator at eight times the rate
    alignas (8 * lanes) double eqDry[eqLanesPerFrame * chunkFrames]; // its input beside it
};

// A sample that is not finite goes in as silence: nothing else keeps it out of the filters.
void convertFinite (Chunk& chunk, const float* l, const float* r, int n) noexcept
{
    const auto finite = [] (float x) { return std::isfinite (x) ? x : 0.0f; };
    for (int i = 0; i < n; ++i)
    {
        chunk.in[2 * i] = finite (l[i]);
        chunk.in[2 * i + 1] = finite (r[i]);
    }
}

void preampUp (OversampledFilters& filters, const Chunk& chunk, OversampledChunk& hq, int n) noexcept
{
    for (int f = 0; f < n; ++f)
    {
        Frame early, late;
        upsample (steepHalfband, filters.preUp, load<Frame> (chunk.in + 2 * f), early, late);
        store (hq.up + 4 * f, early);
        store (hq.up + 4 * f + 2, late);
    }
    padVector (hq.up, 4 * n);
}

// The preamp at twice the rate for frame f, back at the sample rate, with the input meter.
template <bool runPre>
inline Frame oversampledPreampFrame (const Constants& c, Frame pole, Memory& m, OversampledFilters& filters, Chunk& chunk,
                                     const OversampledChunk& hq, int f) noexcept
{
    constexpr double knee = 0.7 * PreampStage::ceilingScale;
    m.inMeter = mulAdd (c.meterKeep, m.inMeter, c.meterTake * abs (load<Frame> (chunk.in + 2 * f)));
    Frame v[2];
    for (int half = 0; half < 2; ++half)
    {
        const Frame u = load<Frame> (hq.up + 4 * f + 2 * half);
        v[half] = u;
        if constexpr (runPre)
        {
            const Frame s = load<Frame> (hq.sat + 4 * f + 2 * half);
            const Frame y = mulAdd (pole, m.dcPrevOut, s - m.satPrev);
            m.satPrev = s;
            m.dcPrevOut = y;
            Frame limited = y;
            if (any (abs (y) >= splat<Frame> (knee)))
                limited = Frame { PreampStage::softCeiling (y[0]), PreampStage::softCeiling (y[1]) };
            const Blend& b = chunk.blends[f * c.blendStride];
            v[half] = b.keepIn * u + b.takeWet * limited;
        }
    }
    const Frame pre = downsample (steepHalfband, filters.preDown, v[0], v[1]);
    store (chunk.pre + 2 * f, pre);
    return pre;
}

// The preamp, then high-pass, low shelf and mid, over frames from to to.
template <bool runPre, bool runEq>
void preampAndLowBands (const Constants& c, Frame pole, Memory& m, OversampledFilters& filters, Chunk& chunk,
                        const OversampledChunk& hq, int from, int to) noexcept
{
    for (int f = from; f < to; ++f)
    {
        const Frame v = oversampledPreampFrame<runPre> (c, pole, m, filters, chunk, hq, f);
        if constexpr (runEq)
            store (chunk.eqd + 2 * f, biquadLanes (c.mid, m.mid, biquadLanes (c.lf, m.lf, biquadLanes (c.hpf, m.hpf, v))));
        else
            store (chunk.eqd + 2 * f, Frame {});
    }
}

void equaliserUp (OversampledFilters& filters, const Chunk& chunk, OversampledChunk& hq, int n) noexcept
{
    for (int f = 0; f < n; ++f)
    {
        Quad twice[2], four[4], eight[8];
        upsample (steepHalfband, filters.eqUp2, quadOf (load<Frame> (chunk.eqd + 2 * f), load<Frame> (chunk.pre + 2 * f)), twice[0], twice[1]);
        for (int k = 0; k < 2; ++k)
            upsample (wideHalfband, filters.eqUp4, twice[k], four[2 * k], four[2 * k + 1]);
        for (int k = 0; k < 4; ++k)
            upsample (wideHalfband, filters.eqUp8, four[k], eight[2 * k], eight[2 * k + 1]);
        for (int k = 0; k < 8; ++k)
        {
            store (hq.eqWet + eqLanesPerFrame * f + 2 * k, lowOf (eight[k]));
            store (hq.eqDry + eqLanesPerFrame * f + 2 * k, highOf (eight[k]));
        }
    }
}

void saturateOversampled (const Constants& c, OversampledChunk& hq, int frames) noexcept
{
    for (int v = 0; v < eqLanesPerFrame * frames / lanes; ++v)
    {
        const Vector u = load<Vector> (hq.eqWet + v * lanes);
        store (hq.eqWet + v * lanes, u * c.dryOfSat + tanhOfHalf (c.twiceKSat * u) * c.wOverK);
    }
}

// The output's rounding to float and its meter; r is null for a mono block.
inline void writeFrame (const Constants& c, Memory& m, int f, Frame out, float* l, float* r) noexcept
{
    using FloatFrame = float __attribute__ ((vector_size (8)));
    const FloatFrame rounded = __builtin_convertvector (out, FloatFrame);
    l[f] = rounded[0];
    if (r != nullptr)
        r[f] = rounded[1];
    m.outMeter = mulAdd (c.meterKeep, m.outMeter, c.meterTake * abs (__builtin_convertvector (rounded, Frame)));
}

void equaliserDownAndOutput (const Constants& c, Memory& m, OversampledFilters& filters, const Chunk& chunk,
                             const OversampledChunk& hq, int n, float* l, float* r) noexcept
{
    for (int f = 0; f < n; ++f)
    {
        Quad eight[8], four[4], twice[2];
        for (int k = 0; k < 8; ++k)
            eight[k] = quadOf (load<Frame> (hq.eqWet + eqLanesPerFrame * f + 2 * k), load<Frame> (hq.eqDry + eqLanesPerFrame * f + 2 * k));
        for (int k = 0; k < 4; ++k)
            four[k] = downsample (wideHalfband, filters.eqDown8, eight[2 * k], eight[2 * k + 1]);
        for (int k = 0; k < 2; ++k)
            twice[k] = downsample (wideHalfband, filters.eqDown4, four[2 * k], four[2 * k + 1]);
        const Quad back = downsample (steepHalfband, filters.eqDown2, twice[0], twice[1]);
        Frame out = highOf (back);
        if (f < chunk.eqFrames)
        {
            const Frame w = biquadLanes (c.air, m.air, biquadLanes (c.hf, m.hf, lowOf (back)));
            const Blend& b = chunk.blends[f * c.blendStride];
            out = b.keepPre * out + b.takeEq * w;
        }
        writeFrame (c, m, f, out, l, r);
    }
}

inline void runOversampledKernel (const Block& block, const Followers& followers, OversampledMemory& memory) noexcept
{
    Mixes mixes { block.preampChannels[0].preMix, block.preampChannels[0].wetMix, block.eqChannels[0].eqMix };
    Memory m = loadMemory (block);
    const Constants c (block, followers, mixes);
    // The DC blocker's pole at twice the rate: exp (-2 pi 7 / 2 fs), the square root of the one at fs.
    const Frame pole = splat<Frame> (std::sqrt (block.preamp.pole));
    OversampledFilters filters;
    std::memcpy (&filters, memory.words.data(), sizeof filters);
    Chunk chunk;
    OversampledChunk hq;
    if (c.settled)
        chunk.blends[0] = c.blendOf (mixes.pre, mixes.wet, mixes.eq, c.gOut);

    for (int start = 0; start < block.frames; start += chunkFrames)
    {
        const int n = std::min (chunkFrames, block.frames - start);
        const int first = block.firstFrame + start;
        float* const l = block.left + start;
        float* const r = block.right != nullptr ? block.right + start : nullptr;

        convertFinite (chunk, l, r != nullptr ? r : l, n);
        crossfades (block, followers, c, mixes, chunk, first, n);
        preampUp (filters, chunk, hq, n);
        saturateDriven<4> (c, hq.up, hq.sat, 4 * chunk.preFrames, block, first);

        const int both = std::min (chunk.preFrames, chunk.eqFrames), either = std::max (chunk.preFrames, chunk.eqFrames);
        preampAndLowBands<true, true> (c, pole, m, filters, chunk, hq, 0, both);
        if (chunk.preFrames > chunk.eqFrames)
            preampAndLowBands<true, false> (c, pole, m, filters, chunk, hq, both, either);
        else
            preampAndLowBands<false, true> (c, pole, m, filters, chunk, hq, both, either);
        preampAndLowBands<false, false> (c, pole, m, filters, chunk, hq, either, n);

        equaliserUp (filters, chunk, hq, n);
        if (block.equaliser.satActive)
            saturateOversampled (c, hq, chunk.eqFrames);
        equaliserDownAndOutput (c, m, filters, chunk, hq, n, l, r);
    }
    std::memcpy (memory.words.data(), &filters, sizeof filters);
    storeMemory (m, mixes, block);
}
} // namespace
} // namespace kav::engine::stereo
