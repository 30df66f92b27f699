#pragma once

#include "dsp/EqualiserStage.h"
#include "dsp/PreampStage.h"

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
// One block of both channels, with the settings it is processed with and all that the path
// carries along from block to block.
struct Block
{
    const PreampStage::Settings& preamp;
    const EqualiserStage::Settings& equaliser;
    std::array<PreampChannelState, 2>& preampChannels;
    std::array<EqChannelState, 2>& eqChannels;
    float* left;
    float* right;                    // null for a mono block, which only the HQ path takes
    int frames;
    float levelCoefficient;          // k of the level followers of the meters
    std::array<float, 2>& inLevel;   // the level followers, of the input
    std::array<float, 2>& outLevel;  // and of the output
    int firstFrame = 0;              // where left and right start in the block the settings ramp across
};

// Whether a block can take this path: every sample finite (so no filter state can become
// non-finite and no mend is needed) and both channels' crossfade followers in step, as they
// are whenever both channels have run since the last preparation.
bool canProcess (const Block& block) noexcept;

// Processes the block in place and carries the level followers along. Uses the widest kernel
// the processor can run.
void process (const Block& block) noexcept;

// The HQ path's memory besides the stages' own state: the states of its oversampling filters,
// laid out by the kernel. All zero is silence, as after a preparation.
struct OversampledMemory
{
    alignas (64) std::array<double, 320> words {};
};

// How many frames the HQ path delays the signal by (the peak of its impulse response), which the
// processor reports to the host.
inline constexpr int oversampledLatency = 7;

// The HQ path: processes the block in place like process(), with both saturators oversampled.
// Takes any block: mono ones (right null), and samples that are not finite, which go in as 0.
void processOversampled (const Block& block, OversampledMemory& memory) noexcept;

// One copy of the kernel, compiled for one instruction set.
struct Kernel
{
    const char* name;
    decltype (&process) run;
    decltype (&processOversampled) runOversampled;
};

// The copies built for this processor that it can run, narrowest first: on x86-64 the SSE2
// one that every such processor has, then those for AVX2 with FMA and for AVX-512; elsewhere
// the portable one. process() uses the last.
std::span<const Kernel> kernels() noexcept;
} // namespace stereo
} // namespace kav::engine
