// The portable copy of the stereo path's kernel, which every x86-64 processor runs, the exact
// crossfade followers every copy uses, and the choice between the copies.
#define KAV_STEREO_LANES 2
#include "engine/StereoKernel.h"

#include <cstdint>
#include <cstring>

namespace kav::engine::stereo
{
// The same kernel compiled for wider vectors (StereoPathAvx2.cpp, StereoPathAvx512.cpp).
using WideKernel = void (const PreampStage::Settings&, const EqualiserStage::Settings&, std::array<PreampChannelState, 2>&,
                         std::array<EqChannelState, 2>&, float*, float*, int, float, std::array<float, 2>&,
                         std::array<float, 2>&, const Followers&) noexcept;
using Tangent = void (const double*, double*, int) noexcept;
WideKernel processAvx2, processAvx512;
Tangent tanhAvx2, tanhAvx512;

namespace
{
double stepFollower (double value, double k, double target) noexcept { return value + k * (target - value); }

bool followersSettled (const PreampStage::Settings& ps, const EqualiserStage::Settings& es,
                       double preMix, double wetMix, double eqMix) noexcept
{
    return stepFollower (preMix, ps.kPre, ps.preTarget) == preMix && stepFollower (wetMix, ps.kPre, ps.mixTarget) == wetMix
        && stepFollower (eqMix, es.kEq, es.eqTarget) == eqMix;
}

void stepFollowers (const PreampStage::Settings& ps, const EqualiserStage::Settings& es, int n,
                    double& preMix, double& wetMix, double& eqMix, Fade& fade) noexcept
{
    // A stage that is switched out runs until its follower falls to the threshold, and the
    // follower only falls from then on: the frames it runs through are the first ones.
    fade.preFrames = fade.eqFrames = 0;
    for (int i = 0; i < n; ++i)
    {
        preMix = stepFollower (preMix, ps.kPre, ps.preTarget);
        wetMix = stepFollower (wetMix, ps.kPre, ps.mixTarget);
        eqMix = stepFollower (eqMix, es.kEq, es.eqTarget);
        fade.pre[i] = preMix;
        fade.wet[i] = wetMix;
        fade.eq[i] = eqMix;
        if (ps.preIn || preMix > 0.000001)
            fade.preFrames = i + 1;
        if (es.eqIn || eqMix > 0.000001)
            fade.eqFrames = i + 1;
    }
}

constexpr Followers exactFollowers { followersSettled, stepFollowers };

template <WideKernel* wide>
void withExactFollowers (const PreampStage::Settings& ps, const EqualiserStage::Settings& es,
                         std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
                         float* left, float* right, int numSamples, float k,
                         std::array<float, 2>& inLevel, std::array<float, 2>& outLevel) noexcept
{
    wide (ps, es, preamp, eq, left, right, numSamples, k, inLevel, outLevel, exactFollowers);
}

void processPortable (const PreampStage::Settings& ps, const EqualiserStage::Settings& es,
                      std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
                      float* left, float* right, int numSamples, float k,
                      std::array<float, 2>& inLevel, std::array<float, 2>& outLevel) noexcept
{
    runKernel (ps, es, preamp, eq, left, right, numSamples, k, inLevel, outLevel, exactFollowers);
}

struct Available
{
    Kernel list[3];
    size_t count = 0;

    Available() noexcept
    {
        list[count++] = { "SSE2", processPortable, tanhEach };
        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            list[count++] = { "AVX2", withExactFollowers<processAvx2>, tanhAvx2 };
        if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl"))
            list[count++] = { "AVX-512", withExactFollowers<processAvx512>, tanhAvx512 };
    }
};

const Available available;
const auto best = available.list[available.count - 1].run;
} // namespace

bool canProcess (const float* left, const float* right, int numSamples,
                 const std::array<PreampChannelState, 2>& preamp, const std::array<EqChannelState, 2>& eq) noexcept
{
    if (preamp[0].preMix != preamp[1].preMix || preamp[0].wetMix != preamp[1].wetMix || eq[0].eqMix != eq[1].eqMix)
        return false;
    // A float is not finite when its exponent bits are all ones; the test is plain integer
    // work the compiler widens to whole vectors.
    std::uint32_t notFinite = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t l, r;
        std::memcpy (&l, left + i, sizeof l);
        std::memcpy (&r, right + i, sizeof r);
        notFinite |= ((l & 0x7f800000u) == 0x7f800000u) | ((r & 0x7f800000u) == 0x7f800000u);
    }
    return notFinite == 0;
}

void process (const PreampStage::Settings& ps, const EqualiserStage::Settings& es,
              std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
              float* left, float* right, int numSamples, float k,
              std::array<float, 2>& inLevel, std::array<float, 2>& outLevel) noexcept
{
    best (ps, es, preamp, eq, left, right, numSamples, k, inLevel, outLevel);
}

std::span<const Kernel> kernels() noexcept
{
    return { available.list, available.count };
}
} // namespace kav::engine::stereo
