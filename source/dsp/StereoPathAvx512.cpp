// The stereo path's kernel for processors with AVX-512: eight-double vectors, four frames of
// both channels at once in the passes that have no recursion, and fused multiply-adds.
#define KAV_STEREO_LANES 8
#include "dsp/StereoKernel.h"

namespace kav::engine::stereo
{
void processAvx512 (const Block& block, const Followers& followers) noexcept
{
    runKernel (block, followers);
}

void processOversampledAvx512 (const Block& block, const Followers& followers, OversampledMemory& memory) noexcept
{
    runOversampledKernel (block, followers, memory);
}
} // namespace kav::engine::stereo
