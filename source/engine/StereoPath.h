#pragma once

#include "engine/EqualiserStage.h"
#include "engine/PreampStage.h"

#include <array>

namespace kav::engine
{
// Both stages on channels 0 and 1 together: the two channels ride in the two lanes of one
// vector, and the hyperbolic tangents are computed by a vector tangent of our own. The result
// equals the per-sample steps of the stages to within 1e-12 of full scale; those steps stay
// the reference and still serve mono, and blocks that hold a sample that is not finite.
namespace stereo
{
// Whether a block can take this path: every sample finite (so no filter state can become
// non-finite and no mend is needed) and both channels' crossfade followers in step, as they
// are whenever both channels have run since the last preparation.
bool canProcess (const float* left, const float* right, int numSamples,
                 const std::array<PreampChannelState, 2>& preamp, const std::array<EqChannelState, 2>& eq) noexcept;

// Processes the block in place and carries the level followers (inLevel, outLevel) along,
// with k the followers' coefficient.
void process (const PreampStage::Settings& preampSettings, const EqualiserStage::Settings& eqSettings,
              std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
              float* left, float* right, int numSamples, float k,
              std::array<float, 2>& inLevel, std::array<float, 2>& outLevel) noexcept;

// The same, always with the plain SSE2 kernel that process() uses on processors without AVX2
// and FMA (where they exist, it uses a copy compiled for them).
void processPortable (const PreampStage::Settings& preampSettings, const EqualiserStage::Settings& eqSettings,
                      std::array<PreampChannelState, 2>& preamp, std::array<EqChannelState, 2>& eq,
                      float* left, float* right, int numSamples, float k,
                      std::array<float, 2>& inLevel, std::array<float, 2>& outLevel) noexcept;

// The vector tangent on its own, for its accuracy test: tanh of each of two values.
void tanh2 (const double in[2], double out[2]) noexcept;
} // namespace stereo
} // namespace kav::engine
