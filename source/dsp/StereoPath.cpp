// The copy of the stereo path's kernel that every processor the plug-in is built for runs
// (SSE2 code on x86-64, the compiler's generic vectors elsewhere), the exact crossfade followers
// every copy uses, and the choice between the copies that were built.
#define KAV_STEREO_LANES 2
#include "dsp/StereoKernel.h"

#include <cstdint>
#include <cstring>

namespace kav::engine::stereo
{
#if KAV_STEREO_X86_64
// The same kernel compiled for wider vectors (StereoPathAvx2.cpp, StereoPathAvx512.cpp).
using WideKernel = void (const Block&, const Followers&) noexcept;
WideKernel processAvx2, processAvx512;
using WideOversampledKernel = void (const Block&, const Followers&, OversampledMemory&) noexcept;
WideOversampledKernel processOversampledAvx2, processOversampledAvx512;
#endif

namespace
{
double stepFollower (double value, double k, double target) noexcept { return value + k * (target - value); }

bool followersSettled (const Block& block, const Mixes& m) noexcept
{
    const auto& ps = block.preamp;
    const auto& es = block.equaliser;
    return stepFollower (m.pre, ps.kPre, ps.preTarget) == m.pre && stepFollower (m.wet, ps.kPre, ps.mixTarget) == m.wet
        && stepFollower (m.eq, es.kEq, es.eqTarget) == m.eq;
}

void stepFollowers (const Block& block, int first, int n, Mixes& m, Fade& fade) noexcept
{
    const auto& ps = block.preamp;
    const auto& es = block.equaliser;
    // A stage that is switched out runs until its follower falls to the threshold, and the
    // follower only falls from then on: the frames it runs through are the first ones.
    fade.preFrames = fade.eqFrames = 0;
    for (int i = 0; i < n; ++i)
    {
        m.pre = stepFollower (m.pre, ps.kPre, ps.preTarget);
        m.wet = stepFollower (m.wet, ps.kPre, ps.at (first + i).mixTarget);
        m.eq = stepFollower (m.eq, es.kEq, es.eqTarget);
        fade.pre[i] = m.pre;
        fade.wet[i] = m.wet;
        fade.eq[i] = m.eq;
        if (ps.preIn || m.pre > 0.000001)
            fade.preFrames = i + 1;
        if (es.eqIn || m.eq > 0.000001)
            fade.eqFrames = i + 1;
    }
}

constexpr Followers exactFollowers { followersSettled, stepFollowers };

template <void (*kernel) (const Block&, const Followers&) noexcept>
void withExactFollowers (const Block& block) noexcept
{
    kernel (block, exactFollowers);
}

template <void (*kernel) (const Block&, const Followers&, OversampledMemory&) noexcept>
void withExactFollowers (const Block& block, OversampledMemory& memory) noexcept
{
    kernel (block, exactFollowers, memory);
}

struct Available
{
    Kernel list[3];
    size_t count = 0;

    Available() noexcept
    {
#if KAV_STEREO_X86_64
        list[count++] = { "SSE2", withExactFollowers<runKernel>, withExactFollowers<runOversampledKernel> };
        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            list[count++] = { "AVX2", withExactFollowers<processAvx2>, withExactFollowers<processOversampledAvx2> };
        if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl"))
            list[count++] = { "AVX-512", withExactFollowers<processAvx512>, withExactFollowers<processOversampledAvx512> };
#else
        list[count++] = { "portable", withExactFollowers<runKernel>, withExactFollowers<runOversampledKernel> };
#endif
    }
};

const Available available;
const auto best = available.list[available.count - 1].run;
const auto bestOversampled = available.list[available.count - 1].runOversampled;
} // namespace

bool canProcess (const Block& block) noexcept
{
    const auto& pre = block.preampChannels;
    const auto& eq = block.eqChannels;
    if (pre[0].preMix != pre[1].preMix || pre[0].wetMix != pre[1].wetMix || eq[0].eqMix != eq[1].eqMix)
        return false;
    // A float is not finite when its exponent bits are all ones; the test is plain integer
    // work the compiler widens to whole vectors.
    std::uint32_t notFinite = 0;
    for (int i = 0; i < block.frames; ++i)
    {
        std::uint32_t l, r;
        std::memcpy (&l, block.left + i, sizeof l);
        std::memcpy (&r, block.right + i, sizeof r);
        notFinite |= ((l & 0x7f800000u) == 0x7f800000u) | ((r & 0x7f800000u) == 0x7f800000u);
    }
    return notFinite == 0;
}

void process (const Block& block) noexcept
{
    best (block);
}

void processOversampled (const Block& block, OversampledMemory& memory) noexcept
{
    bestOversampled (block, memory);
}

std::span<const Kernel> kernels() noexcept
{
    return { available.list, available.count };
}
} // namespace kav::engine::stereo
