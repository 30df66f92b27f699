#include "engine/StereoKernel.h"

namespace kav::engine::stereo
{
// The same kernel compiled for processors with AVX2 and FMA (StereoPathFused.cpp).
void processFused (const PreampStage::Settings&, const EqualiserStage::Settings&, std::array<PreampChannelState, 2>&,
                   std::array<EqChannelState, 2>&, float*, float*, int, float, std::array<float, 2>&, std::array<float, 2>&,
                   const Followers&) noexcept;

namespace
{
void followLevels (const float* left, const float* right, int n, float k, float& levelLeft, float& levelRight) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        levelLeft = levelLeft + k * (std::abs (left[i]) - levelLeft);
        levelRight = levelRight + k * (std::abs (right[i]) - levelRight);
    }
}

void followCrossfades (const PreampStage::Settings& ps, const EqualiserStage::Settings& es, int n,
                       double& preMix, double& wetMix, double& eqMix, double* pre, double* wet, double* eqm,
                       bool* preRuns, bool* eqRuns) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        preMix = preMix + ps.kPre * (ps.preTarget - preMix);
        wetMix = wetMix + ps.kPre * (ps.mixTarget - wetMix);
        eqMix = eqMix + es.kEq * (es.eqTarget - eqMix);
        pre[i] = preMix;
        wet[i] = wetMix;
        eqm[i] = eqMix;
        preRuns[i] = ps.preIn || preMix > 0.000001;
        eqRuns[i] = es.eqIn || eqMix > 0.000001;
    }
}

constexpr Followers exactFollowers { followLevels, followCrossfades };

const bool fusedAvailable = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
} // namespace

void tanh2 (const double in[2], double out[2]) noexcept
{
    const v2 t = tanhLanes (v2 { in[0], in[1] });
    out[0] = t[0];
    out[1] = t[1];
}

bool canProcess (const float* left, const float* right, int numSamples,
                 const std::array<PreampChannelState, 2>& preamp, const std::array<EqChannelState, 2>& eq) noexcept
{
    if (preamp[0].preMix != preamp[1].preMix || preamp[0].wetMix != preamp[1].wetMix || eq[0].eqMix != eq[1].eqMix)
        return false;
    // x - x is 0 for every finite x and NaN otherwise; the sum stays 0 only if all were finite.
    float sum = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        sum += (left[i] - left[i]) + (right[i] - right[i]);
    return sum == 0.0f;
}

void process (const PreampStage::Settings& ps, const EqualiserStage::Settings& es,
              std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
              float* left, float* right, int numSamples, float k,
              std::array<float, 2>& inLevel, std::array<float, 2>& outLevel) noexcept
{
    if (fusedAvailable)
        processFused (ps, es, preamp, eq, left, right, numSamples, k, inLevel, outLevel, exactFollowers);
    else
        processPortable (ps, es, preamp, eq, left, right, numSamples, k, inLevel, outLevel);
}

void processPortable (const PreampStage::Settings& ps, const EqualiserStage::Settings& es,
                      std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
                      float* left, float* right, int numSamples, float k,
                      std::array<float, 2>& inLevel, std::array<float, 2>& outLevel) noexcept
{
    runKernel (ps, es, preamp, eq, left, right, numSamples, k, inLevel, outLevel, exactFollowers);
}
} // namespace kav::engine::stereo
