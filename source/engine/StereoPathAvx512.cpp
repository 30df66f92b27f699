// The stereo path's kernel for processors with AVX-512: eight-double vectors, four frames of
// both channels at once in the passes that have no recursion, and fused multiply-adds.
#define KAV_STEREO_LANES 8
#include "engine/StereoKernel.h"

namespace kav::engine::stereo
{
void processAvx512 (const PreampStage::Settings& ps, const EqualiserStage::Settings& es,
                    std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
                    float* left, float* right, int numSamples, float k,
                    std::array<float, 2>& inLevel, std::array<float, 2>& outLevel, const Followers& followers) noexcept
{
    runKernel (ps, es, preamp, eq, left, right, numSamples, k, inLevel, outLevel, followers);
}

void tanhAvx512 (const double* in, double* out, int count) noexcept
{
    tanhEach (in, out, count);
}
} // namespace kav::engine::stereo
