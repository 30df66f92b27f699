// The stereo path's kernel for processors with AVX2 and FMA: this file is compiled with those
// instructions and with multiply-adds fused, which halves the work of the tangents and shortens
// the filters' recursions. The result stays within the path's tolerance of the reference.
#include "engine/StereoKernel.h"

namespace kav::engine::stereo
{
void processFused (const PreampStage::Settings& ps, const EqualiserStage::Settings& es,
                   std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
                   float* left, float* right, int numSamples, float k,
                   std::array<float, 2>& inLevel, std::array<float, 2>& outLevel, const Followers& followers) noexcept
{
    runKernel (ps, es, preamp, eq, left, right, numSamples, k, inLevel, outLevel, followers);
}
} // namespace kav::engine::stereo
