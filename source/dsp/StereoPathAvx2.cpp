// The stereo path's kernel for processors with AVX2 and FMA: four-double vectors, and
// multiply-adds fused, which shortens the tangents and the filters' recursions. The result
// stays within the path's tolerance of the reference.
#define KAV_STEREO_LANES 4
#include "dsp/StereoKernel.h"

namespace kav::engine::stereo
{
void processAvx2 (const Block& block, const Followers& followers) noexcept
{
    runKernel (block, followers);
}

void processOversampledAvx2 (const Block& block, const Followers& followers, OversampledMemory& memory) noexcept
{
    runOversampledKernel (block, followers, memory);
}
} // namespace kav::engine::stereo
