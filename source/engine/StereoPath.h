#pragma once

#include "engine/EqualiserStage.h"
#include "engine/PreampStage.h"

#include <array>
#include <span>

namespace kav::engine
{
// Both stages on channels 0 and 1 together, in passes over chunks of the block: the
// saturators' tangents (a vector tangent of our own) on as many frames at once as the vectors
// hold, the recursions with both channels in the lanes of one vector and, where the vectors
// are wide enough, the filter sections of a pass side by side as a wavefront. The result
// equals the per-sample steps of the stages to within 1e-9 of full scale (in practice within
// rounding); those steps stay the reference and still serve mono, and blocks that hold a
// sample that is not finite. The meters' level followers are stepped in double precision.
namespace stereo
{
// Whether a block can take this path: every sample finite (so no filter state can become
// non-finite and no mend is needed) and both channels' crossfade followers in step, as they
// are whenever both channels have run since the last preparation.
bool canProcess (const float* left, const float* right, int numSamples,
                 const std::array<PreampChannelState, 2>& preamp, const std::array<EqChannelState, 2>& eq) noexcept;

// Processes the block in place and carries the level followers (inLevel, outLevel) along,
// with k the followers' coefficient. Uses the widest kernel the processor can run.
void process (const PreampStage::Settings& preampSettings, const EqualiserStage::Settings& eqSettings,
              std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
              float* left, float* right, int numSamples, float k,
              std::array<float, 2>& inLevel, std::array<float, 2>& outLevel) noexcept;

// One copy of the kernel, compiled for one instruction set.
struct Kernel
{
    const char* name;
    decltype (&process) run;
    void (*tanh) (const double* in, double* out, int count) noexcept; // its tangent, for its test
};

// The copies this processor can run, narrowest first: the plain SSE2 one that every x86-64
// processor has, then those for AVX2 with FMA and for AVX-512. process() uses the last.
std::span<const Kernel> kernels() noexcept;
} // namespace stereo
} // namespace kav::engine
