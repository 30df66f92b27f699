#pragma once

// The stereo path's kernel. Each file that includes it compiles its own copy, with that file's
// instruction set, floating-point flags and vector width (KAV_STEREO_LANES doubles, defined
// before the include); the crossfade followers, whose values decide when a stage runs, are
// always stepped by the exact code in StereoPath.cpp, whatever the copy.
//
// A block goes through the kernel a chunk of frames at a time, each chunk through five passes
// that hand it on in buffers of their own, left and right alternating:
//   convertIn               the float channels into one buffer of doubles;
//   preampSaturate          the preamp's saturator, on as many frames at once as a vector holds;
//   lowRecursion            the preamp's DC blocker, ceiling and blend and the input meter,
//                           then high-pass, low shelf and mid, frame by frame;
//   equaliserSaturate       the equaliser's saturator, on as many frames at once as a vector holds;
//   highRecursionAndOutput  high shelf and air, the equaliser's blend, the rounding to float into
//                           the channels and the output meter, frame by frame.
// The recursions keep both channels in the lanes of one vector and, where the vectors are wide
// enough, run their filter sections side by side as a wavefront.

#include "dsp/StereoLanes.h"
#include "dsp/StereoPath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kav::engine::stereo
{
// The block goes through the passes this many frames at a time.
inline constexpr int chunkFrames = 64;

// The crossfade followers: of the preamp's switch, its mix and the equaliser's switch. Those of
// the two channels are equal, so one of each serves both.
struct Mixes
{
    double pre, wet, eq;
};

// The followers over one chunk, stepped exactly as the stages step them.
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
    bool (*settled) (const Block& block, const Mixes& mixes) noexcept;
    // Steps them through n frames, the first of them frame `first` of the block, and records
    // every frame's values.
    void (*step) (const Block& block, int first, int n, Mixes& mixes, Fade& fade) noexcept;
};

namespace
{
constexpr int lanes = KAV_STEREO_LANES;
static_assert (lanes == 2 || lanes == 4 || lanes == 8);

// As many frames as the copy's vectors hold, the layout of every buffer of the passes.
using Vector = Lanes<lanes>;
// One frame, left and right: the recursions run on these.
using Frame = Lanes<2>;

constexpr int chunkLanes = 2 * chunkFrames;

// tanh x = (e^2x - 1) / (e^2x - 1 + 2), with e^2x - 1 found from 2x = n ln2 + r, |r| <= ln2 / 2:
// 2^n (e^r - 1) + (2^n - 1), e^r - 1 by its Taylor series to the 13th power (truncation below
// 1e-17 relative). Computing e^2x - 1 rather than e^2x keeps the relative accuracy near 0. Past
// |x| = 20, tanh is 1 to double precision.
//
// It takes 2x, which the callers fold into the gain they apply anyway.
inline Vector tanhOfHalf (Vector twice) noexcept
{
    const Vector limit = splat<Vector> (40.0);
    twice = min (max (twice, -limit), limit);

    const Vector magic = splat<Vector> (6755399441055744.0); // 1.5 x 2^52: adding it rounds to an integer
    const Vector shifted = twice * splat<Vector> (1.4426950408889634) + magic;
    const Vector n = shifted - magic;
    const Vector r = (twice - n * splat<Vector> (6.93147180369123816490e-01)) - n * splat<Vector> (1.90821492927058770002e-10);

    // e^r - 1 = r + r^2 / 2! + ... + r^13 / 13!, in Estrin's scheme: the terms pair up and the
    // pairs combine by powers of r, so that four multiply-adds, not thirteen, stand in line.
    const Vector r2 = r * r, r3 = r2 * r, r4 = r2 * r2;
    const auto pair = [r] (double low, double high) { return splat<Vector> (low) + splat<Vector> (high) * r; };
    const Vector p01 = r * pair (1.0, 1.0 / 2.0), p23 = pair (1.0 / 6.0, 1.0 / 24.0), p45 = pair (1.0 / 120.0, 1.0 / 720.0),
                 p67 = pair (1.0 / 5040.0, 1.0 / 40320.0), p89 = pair (1.0 / 362880.0, 1.0 / 3628800.0),
                 p1011 = pair (1.0 / 39916800.0, 1.0 / 479001600.0), p12 = splat<Vector> (1.0 / 6227020800.0);
    const Vector low = p23 + p45 * r2, high = (p89 + p1011 * r2) + p12 * r4;
    const Vector q = p01 + r3 * (low + r4 * (p67 + high * r2)); // e^r - 1

    // The low bits of shifted hold n as a two's-complement integer; 2^n goes straight into the
    // exponent bits of 1.
    using Integers = Bits<Vector>;
    const Vector scale = (Vector) ((((Integers) shifted - (Integers) magic) << 52) + (Integers) splat<Vector> (1.0));
    const Vector expm1 = scale * q + (scale - splat<Vector> (1.0));
    return divide (expm1, expm1 + splat<Vector> (2.0));
}

// One biquad section's coefficients and state, for both channels.
struct Biquad
{
    Frame b0, b1, b2, a1, a2;
};

inline Biquad splatBiquad (const BiquadCoefficients& c) noexcept
{
    return { splat<Frame> (c.b0), splat<Frame> (c.b1), splat<Frame> (c.b2), splat<Frame> (c.a1), splat<Frame> (c.a2) };
}

struct BiquadLanes
{
    Frame z1, z2;
};

// The transposed direct form II step, as in biquadStep, for both channels. No test for a
// non-finite result: the blocks that reach this path cannot produce one. The loop-carried
// chain is z1 -> y -> z1, two multiply-adds.
inline Frame biquadLanes (const Biquad& c, BiquadLanes& s, Frame in) noexcept
{
    const Frame y = mulAdd (c.b0, in, s.z1);
    s.z1 = mulSubFrom (mulAdd (c.b1, in, s.z2), c.a1, y);
    s.z2 = mulSubFrom (c.b2 * in, c.a2, y);
    return y;
}

inline BiquadLanes load (const BiquadState& l, const BiquadState& r) noexcept { return { Frame { l.z1, r.z1 }, Frame { l.z2, r.z2 } }; }

inline void store (const BiquadLanes& s, BiquadState& l, BiquadState& r) noexcept
{
    l = { s.z1[0], s.z2[0] };
    r = { s.z1[1], s.z2[1] };
}

// Filter sections side by side as a wavefront: a register holds each section's two channels,
// each section a frame behind the one before it, so that one step of multiply-adds advances
// them all, and a section's input is the step before's output of the section ahead, moved up
// by two lanes. The recursion is as long as one section's. Lanes past the sections stay 0.
template <int width, int sections>
struct Wavefront
{
    using V = Lanes<width>;
    using Coefficients = std::array<Biquad, static_cast<std::size_t> (sections)>;
    using States = std::array<BiquadLanes, static_cast<std::size_t> (sections)>;
    V b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, z1 {}, z2 {}, out {};

    Wavefront (const Coefficients& coefficients, const States& states) noexcept
    {
        static_assert (2 * sections <= width);
        // Each register from the sections' pairs of lanes, by lane moves rather than lane by
        // lane through memory.
        const auto lanesOf = [] (auto pairOf) {
            const auto pair = [&] (int k) { return k < sections ? pairOf (k) : Frame {}; };
            if constexpr (width == 4)
                return join (pair (0), pair (1));
            else
                return join (join (pair (0), pair (1)), join (pair (2), pair (3)));
        };
        b0 = lanesOf ([&] (int k) { return coefficients[static_cast<std::size_t> (k)].b0; });
        b1 = lanesOf ([&] (int k) { return coefficients[static_cast<std::size_t> (k)].b1; });
        b2 = lanesOf ([&] (int k) { return coefficients[static_cast<std::size_t> (k)].b2; });
        a1 = lanesOf ([&] (int k) { return coefficients[static_cast<std::size_t> (k)].a1; });
        a2 = lanesOf ([&] (int k) { return coefficients[static_cast<std::size_t> (k)].a2; });
        z1 = lanesOf ([&] (int k) { return states[static_cast<std::size_t> (k)].z1; });
        z2 = lanesOf ([&] (int k) { return states[static_cast<std::size_t> (k)].z2; });
    }

    States states() const noexcept
    {
        States s;
        for (int k = 0; k < sections; ++k)
            s[static_cast<std::size_t> (k)] = { Frame { z1[2 * k], z1[2 * k + 1] }, Frame { z2[2 * k], z2[2 * k + 1] } };
        return s;
    }

    // The last section's output of the step before: the frame sections - 1 steps back.
    Frame lastOut() const noexcept { return pair<sections - 1> (out); }

    // One step, v entering the first section. When `edge`, only the sections first to last
    // change their state; the others have no frame to work on.
    template <bool edge>
    void step (Frame v, int first, int last) noexcept
    {
        const V x = shiftIn (v, out);
        const V y = mulAdd (b0, x, z1);
        V nextZ1 = mulSubFrom (mulAdd (b1, x, z2), a1, y);
        V nextZ2 = mulSubFrom (b2 * x, a2, y);
        if constexpr (edge)
        {
            Bits<V> section; // each lane's
            if constexpr (width == 8)
                section = Bits<V> { 0, 0, 1, 1, 2, 2, 3, 3 };
            else
                section = Bits<V> { 0, 0, 1, 1 };
            const Bits<V> works = (section >= first) & (section <= last);
            nextZ1 = select (works, nextZ1, z1);
            nextZ2 = select (works, nextZ2, z2);
        }
        z1 = nextZ1;
        z2 = nextZ2;
        out = y;
    }
};

// Which recursions run as wavefronts: only where a register holds all their sections' lanes.
constexpr bool lowBandsAsWavefront = lanes == 8;
constexpr bool highBandsAsWavefront = lanes >= 4;

// How much of the input and of the processed signal a frame keeps: the two crossfades and the
// output gain folded into two weights for the preamp, two for the equaliser.
struct Blend
{
    Frame keepIn, takeWet, keepPre, takeEq;
};

// What the block's settings make of the passes: gains, filter sections and weights, the same
// for every frame of the block.
struct Constants
{
    // Divisions by per-block constants become multiplications by their reciprocals: a rounding
    // apart, far inside the tolerance, and several times cheaper per sample.
    Vector twiceDrive, overA, hOverA; // the preamp's saturator
    Frame pole;                       // its DC blocker
    Vector twiceKSat, wOverK, dryOfSat; // the equaliser's saturator
    // A high-pass below its lowest setting is left out and keeps its state: an identity
    // section with an empty state passes the signal through unchanged in its place.
    Biquad hpf, lf, mid, hf, air;
    Frame meterKeep, meterTake; // the meters' level followers, level (1 - k) + k |x|
    double gOut;                // the processed share's gain, the output's trimmed by auto gain
    bool ramping;               // whether drive, output and mix move across the block
    bool settled;               // whether the crossfades stay where they are for the whole block
    int blendStride;            // then every frame has the same blend: one entry, read with a stride of 0
    int preFramesSettled, eqFramesSettled; // then the frames of a chunk the stages run through

    Constants (const Block& block, const Followers& followers, const Mixes& mixes) noexcept
    {
        const auto& ps = block.preamp;
        const auto& es = block.equaliser;
        twiceDrive = splat<Vector> (2.0 * ps.a * ps.gDrive);
        overA = splat<Vector> (1.0 / ps.a);
        hOverA = splat<Vector> (ps.h / std::max (ps.a, 0.000000001));
        pole = splat<Frame> (ps.pole);
        twiceKSat = splat<Vector> (2.0 * es.kSat);
        wOverK = splat<Vector> (es.wSat / es.kSat);
        dryOfSat = splat<Vector> (1.0 - es.wSat);
        hpf = splatBiquad (es.sections.hpfActive ? es.sections.hpf : BiquadCoefficients {});
        lf = splatBiquad (es.sections.lf);
        mid = splatBiquad (es.sections.mid);
        hf = splatBiquad (es.sections.hf);
        air = splatBiquad (es.sections.air);
        const double k = block.levelCoefficient;
        meterKeep = splat<Frame> (1.0 - k);
        meterTake = splat<Frame> (k);
        gOut = ps.end().wetGain();
        ramping = ps.ramping;
        settled = ! ramping && followers.settled (block, mixes);
        blendStride = settled ? 0 : 1;
        preFramesSettled = ps.preIn || mixes.pre > 0.000001 ? chunkFrames : 0;
        eqFramesSettled = es.eqIn || mixes.eq > 0.000001 ? chunkFrames : 0;
    }

    Blend blendOf (double p, double w, double e, double outputGain) const noexcept
    {
        const double keepIn = (1.0 - p) + p * (1.0 - w), takeWet = p * w * outputGain;
        return Blend { splat<Frame> (keepIn), splat<Frame> (takeWet), splat<Frame> (1.0 - e), splat<Frame> (e) };
    }
};

// What the block carries from frame to frame, and the path from block to block.
struct Memory
{
    Frame satPrev, dcPrevOut; // the saturator's previous output, and the DC blocker's
    BiquadLanes hpf, lf, mid, hf, air;
    Frame inMeter, outMeter;
};

// The chunk as the passes hand it on, frames interleaved, and each frame's blend.
struct Chunk
{
    alignas (8 * lanes) double in[chunkLanes], sat[chunkLanes], pre[chunkLanes], eqd[chunkLanes];
    Blend blends[chunkFrames];
    int preFrames, eqFrames; // frames at its start through which the preamp and the equaliser run
};

// Vectors that cover the first n lanes.
constexpr int vectorsFor (int n) noexcept { return (n + lanes - 1) / lanes; }

// Zeroes the lanes from `from` up to the end of their vector, so that a pass over whole
// vectors never reads a lane that holds nothing.
inline void padVector (double* buffer, int from) noexcept
{
    for (int i = from; i < vectorsFor (from) * lanes; ++i)
        buffer[i] = 0.0;
}

void convertIn (Chunk& chunk, const float* l, const float* r, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        chunk.in[2 * i] = l[i];
        chunk.in[2 * i + 1] = r[i];
    }
    padVector (chunk.in, 2 * n);
}

// Each frame's blend and how far into the chunk each stage runs; the chunk starts at frame
// `first` of the block.
void crossfades (const Block& block, const Followers& followers, const Constants& c, Mixes& mixes, Chunk& chunk, int first, int n) noexcept
{
    if (c.settled)
    {
        chunk.preFrames = std::min (n, c.preFramesSettled);
        chunk.eqFrames = std::min (n, c.eqFramesSettled);
        return;
    }
    Fade fade;
    followers.step (block, first, n, mixes, fade);
    for (int i = 0; i < n; ++i)
        chunk.blends[i] = c.blendOf (fade.pre[i], fade.wet[i], fade.eq[i], c.ramping ? block.preamp.at (first + i).wetGain() : c.gOut);
    chunk.preFrames = fade.preFrames;
    chunk.eqFrames = fade.eqFrames;
}

// The saturator's gains lane by lane, for a chunk whose drive moves: each frame's twice a g_drive,
// 1 / a and h / a, in each of its lanes (perFrame of them: its channels, times the oversampling).
template <int perFrame>
struct DriveRamp
{
    alignas (8 * lanes) double twiceDrive[perFrame * chunkFrames], overA[perFrame * chunkFrames], hOverA[perFrame * chunkFrames];

    DriveRamp (const PreampStage::Settings& ps, int first, int n) noexcept
    {
        for (int lane = 0; lane < vectorsFor (perFrame * n) * lanes; ++lane)
        {
            const auto g = ps.at (first + lane / perFrame);
            twiceDrive[lane] = 2.0 * g.a * g.gDrive;
            overA[lane] = 1.0 / g.a;
            hOverA[lane] = g.h / std::max (g.a, 0.000000001);
        }
    }
};

// The preamp's saturator over the first `count` lanes of `in`, into `out`.
template <int perFrame>
void saturateDriven (const Constants& c, const double* in, double* out, int count, const Block& block, int first) noexcept
{
    const int vectors = vectorsFor (count);
    if (c.ramping)
    {
        const DriveRamp<perFrame> ramp (block.preamp, first, (count + perFrame - 1) / perFrame);
        for (int v = 0; v < vectors; ++v)
        {
            const Vector t = tanhOfHalf (load<Vector> (ramp.twiceDrive + v * lanes) * load<Vector> (in + v * lanes));
            store (out + v * lanes, t * load<Vector> (ramp.overA + v * lanes) + t * t * load<Vector> (ramp.hOverA + v * lanes));
        }
        return;
    }
    for (int v = 0; v < vectors; ++v)
    {
        const Vector t = tanhOfHalf (c.twiceDrive * load<Vector> (in + v * lanes));
        store (out + v * lanes, t * c.overA + t * t * c.hOverA);
    }
}

void preampSaturate (const Constants& c, Chunk& chunk, const Block& block, int first) noexcept
{
    saturateDriven<2> (c, chunk.in, chunk.sat, 2 * chunk.preFrames, block, first);
}

// The input meter, then the DC blocker, soft ceiling and blend of the preamp, for frame f.
template <bool runPre>
inline Frame preampFrame (const Constants& c, Memory& m, Chunk& chunk, int f) noexcept
{
    constexpr double knee = 0.7 * PreampStage::ceilingScale;
    const int i = 2 * f;
    Frame v = load<Frame> (chunk.in + i);
    m.inMeter = mulAdd (c.meterKeep, m.inMeter, c.meterTake * abs (v));
    if constexpr (runPre)
    {
        const Frame s = load<Frame> (chunk.sat + i);
        const Frame y = mulAdd (c.pole, m.dcPrevOut, s - m.satPrev);
        m.satPrev = s;
        m.dcPrevOut = y;
        Frame limited = y;
        if (any (abs (y) >= splat<Frame> (knee)))
            limited = Frame { PreampStage::softCeiling (y[0]), PreampStage::softCeiling (y[1]) };
        const Blend& b = chunk.blends[f * c.blendStride];
        v = b.keepIn * v + b.takeWet * limited;
    }
    store (chunk.pre + i, v);
    return v;
}

// The preamp, then high-pass, low shelf and mid, over frames from to to: one pass, so that
// their recursions run side by side. Either stage may be switched out for the frames at the
// chunk's end.
template <bool runPre, bool runEq>
void lowRecursion (const Constants& c, Memory& m, Chunk& chunk, int from, int to) noexcept
{
    if constexpr (runEq && lowBandsAsWavefront)
    {
        if (from >= to)
            return;
        // High-pass, low shelf and mid, each a frame behind the one before.
        Wavefront<lanes, 3> bands ({ c.hpf, c.lf, c.mid }, { m.hpf, m.lf, m.mid });
        // The first two and the last two steps have sections without a frame to work on:
        // section k works on frame t - k.
        const auto edgeStep = [&] (int t) {
            bands.template step<true> (t < to ? preampFrame<runPre> (c, m, chunk, t) : Frame {}, std::max (0, t - to + 1), t - from);
            if (t - 2 >= from)
                store (chunk.eqd + 2 * (t - 2), bands.lastOut());
        };
        for (int t = from; t < std::min (from + 2, to + 2); ++t)
            edgeStep (t);
        {
            // A copy that nothing else refers to, so that it stays in registers.
            auto running = bands;
            for (int t = from + 2; t < to; ++t)
            {
                running.template step<false> (preampFrame<runPre> (c, m, chunk, t), 0, 2);
                store (chunk.eqd + 2 * (t - 2), running.lastOut());
            }
            bands = running;
        }
        for (int t = std::max (from + 2, to); t < to + 2; ++t)
            edgeStep (t);
        const auto states = bands.states();
        m.hpf = states[0];
        m.lf = states[1];
        m.mid = states[2];
    }
    else
    {
        for (int f = from; f < to; ++f)
        {
            const Frame v = preampFrame<runPre> (c, m, chunk, f);
            if constexpr (runEq)
                store (chunk.eqd + 2 * f, biquadLanes (c.mid, m.mid, biquadLanes (c.lf, m.lf, biquadLanes (c.hpf, m.hpf, v))));
        }
    }
}

void equaliserSaturate (const Constants& c, Chunk& chunk) noexcept
{
    padVector (chunk.eqd, 2 * chunk.eqFrames);
    const int vectors = vectorsFor (2 * chunk.eqFrames);
    for (int v = 0; v < vectors; ++v)
    {
        const Vector u = load<Vector> (chunk.eqd + v * lanes);
        store (chunk.eqd + v * lanes, u * c.dryOfSat + tanhOfHalf (c.twiceKSat * u) * c.wOverK);
    }
}

// The blend of the equaliser with its input for frame f, given the equaliser's output w, and
// the output's rounding to float and its meter.
template <bool runEq>
inline void outputFrame (const Constants& c, Memory& m, const Chunk& chunk, int f, Frame w, float* l, float* r) noexcept
{
    Frame out = load<Frame> (chunk.pre + 2 * f);
    if constexpr (runEq)
    {
        const Blend& b = chunk.blends[f * c.blendStride];
        out = b.keepPre * out + b.takeEq * w;
    }
    using FloatFrame = float __attribute__ ((vector_size (8)));
    const FloatFrame rounded = __builtin_convertvector (out, FloatFrame);
    l[f] = rounded[0];
    r[f] = rounded[1];
    m.outMeter = mulAdd (c.meterKeep, m.outMeter, c.meterTake * abs (__builtin_convertvector (rounded, Frame)));
}

// High shelf and air, then the output, over frames from to to.
template <bool runEq>
void highRecursionAndOutput (const Constants& c, Memory& m, const Chunk& chunk, int from, int to, float* l, float* r) noexcept
{
    if constexpr (runEq && highBandsAsWavefront)
    {
        if (from >= to)
            return;
        // High shelf and air, the air shelf a frame behind.
        Wavefront<4, 2> bands ({ c.hf, c.air }, { m.hf, m.air });
        bands.step<true> (load<Frame> (chunk.eqd + 2 * from), 0, 0);
        {
            // A copy that nothing else refers to, so that it stays in registers.
            auto running = bands;
            for (int t = from + 1; t < to; ++t)
            {
                running.step<false> (load<Frame> (chunk.eqd + 2 * t), 0, 1);
                outputFrame<true> (c, m, chunk, t - 1, running.lastOut(), l, r);
            }
            bands = running;
        }
        bands.step<true> (Frame {}, 1, 1);
        outputFrame<true> (c, m, chunk, to - 1, bands.lastOut(), l, r);
        const auto states = bands.states();
        m.hf = states[0];
        m.air = states[1];
    }
    else
    {
        for (int f = from; f < to; ++f)
            outputFrame<runEq> (c, m, chunk, f, runEq ? biquadLanes (c.air, m.air, biquadLanes (c.hf, m.hf, load<Frame> (chunk.eqd + 2 * f))) : Frame {}, l, r);
    }
}

// The memory of both channels as lanes, and back. A high-pass that is left out keeps its state.
Memory loadMemory (const Block& block) noexcept
{
    const auto& pre = block.preampChannels;
    const auto& eq = block.eqChannels;
    Memory m;
    m.satPrev = Frame { pre[0].dcPrevIn, pre[1].dcPrevIn };
    m.dcPrevOut = Frame { pre[0].dcPrevOut, pre[1].dcPrevOut };
    m.hpf = block.equaliser.sections.hpfActive ? load (eq[0].hpf, eq[1].hpf) : BiquadLanes {};
    m.lf = load (eq[0].lowShelf, eq[1].lowShelf);
    m.mid = load (eq[0].mid, eq[1].mid);
    m.hf = load (eq[0].highShelf, eq[1].highShelf);
    m.air = load (eq[0].air, eq[1].air);
    m.inMeter = Frame { block.inLevel[0], block.inLevel[1] };
    m.outMeter = Frame { block.outLevel[0], block.outLevel[1] };
    return m;
}

void storeMemory (const Memory& m, const Mixes& mixes, const Block& block) noexcept
{
    auto& pre = block.preampChannels;
    auto& eq = block.eqChannels;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        pre[ch].preMix = mixes.pre;
        pre[ch].wetMix = mixes.wet;
        pre[ch].dcPrevIn = m.satPrev[ch];
        pre[ch].dcPrevOut = m.dcPrevOut[ch];
        eq[ch].eqMix = mixes.eq;
    }
    if (block.equaliser.sections.hpfActive)
        store (m.hpf, eq[0].hpf, eq[1].hpf);
    store (m.lf, eq[0].lowShelf, eq[1].lowShelf);
    store (m.mid, eq[0].mid, eq[1].mid);
    store (m.hf, eq[0].highShelf, eq[1].highShelf);
    store (m.air, eq[0].air, eq[1].air);
    // A finite input can still give an infinite output (a sample near the float limit into
    // boosted shelves); the meter then starts again from silence, as the per-sample path's does,
    // instead of staying infinite for good.
    const auto finiteOrZero = [] (double level) {
        const auto f = static_cast<float> (level);
        return std::isfinite (f) ? f : 0.0f;
    };
    block.inLevel = { finiteOrZero (m.inMeter[0]), finiteOrZero (m.inMeter[1]) };
    block.outLevel = { finiteOrZero (m.outMeter[0]), finiteOrZero (m.outMeter[1]) };
}

inline void runKernel (const Block& block, const Followers& followers) noexcept
{
    // The crossfade followers apart from the rest of the memory: the exact code steps them
    // through their address, which would keep the rest out of registers.
    Mixes mixes { block.preampChannels[0].preMix, block.preampChannels[0].wetMix, block.eqChannels[0].eqMix };
    Memory m = loadMemory (block);
    const Constants c (block, followers, mixes);
    Chunk chunk;
    if (c.settled)
        chunk.blends[0] = c.blendOf (mixes.pre, mixes.wet, mixes.eq, c.gOut);

    for (int start = 0; start < block.frames; start += chunkFrames)
    {
        const int n = std::min (chunkFrames, block.frames - start);
        float* const l = block.left + start;
        float* const r = block.right + start;

        convertIn (chunk, l, r, n);
        crossfades (block, followers, c, mixes, chunk, block.firstFrame + start, n);
        preampSaturate (c, chunk, block, block.firstFrame + start);

        const int both = std::min (chunk.preFrames, chunk.eqFrames), either = std::max (chunk.preFrames, chunk.eqFrames);
        lowRecursion<true, true> (c, m, chunk, 0, both);
        if (chunk.preFrames > chunk.eqFrames)
            lowRecursion<true, false> (c, m, chunk, both, either);
        else
            lowRecursion<false, true> (c, m, chunk, both, either);
        lowRecursion<false, false> (c, m, chunk, either, n);

        if (block.equaliser.satActive)
            equaliserSaturate (c, chunk);

        highRecursionAndOutput<true> (c, m, chunk, 0, chunk.eqFrames, l, r);
        highRecursionAndOutput<false> (c, m, chunk, chunk.eqFrames, n, l, r);
    }
    storeMemory (m, mixes, block);
}
} // namespace
} // namespace kav::engine::stereo

#include "dsp/OversampledKernel.h"
