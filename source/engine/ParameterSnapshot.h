#pragma once

#include <array>
#include <string_view>

namespace kav::engine
{
// Parameter identifiers in the processor's parameter order: host indices 0 to 15, and the
// order of every parameter list the panel receives.
inline constexpr std::array<std::string_view, 16> parameterIds {
    "pre_in", "drive", "mix", "output", "eq_in", "hpf", "lf_freq", "lf_gain",
    "lf_q", "mid_freq", "mid_gain", "mid_q", "hf_freq", "hf_gain", "hf_q", "sat"
};

// The parameter values of one block, in the engine's units. Read once at the start of every
// block so that both channels and every sample of the block see the same settings.
struct ParameterSnapshot
{
    bool preIn = true;
    double driveDb = 0.0;
    double outputDb = 0.0;
    double mix = 1.0; // wet share as a fraction, not percent
    bool eqIn = true;
    double hpfHz = 20.0;
    double lfGainDb = 0.0;
    double lfFreqHz = 120.0;
    double lfQ = static_cast<double> (0.7f);
    double midGainDb = 0.0;
    double midFreqHz = 1500.0;
    double midQ = static_cast<double> (0.7f);
    double hfGainDb = 0.0;
    double hfFreqHz = 8000.0;
    double hfQ = static_cast<double> (0.7f);
    double sat = 0.0;

    // Builds a snapshot from the sixteen raw values, given in parameter order.
    static ParameterSnapshot fromValues (const std::array<float, 16>& v) noexcept
    {
        ParameterSnapshot s;
        s.preIn = v[0] > 0.5f;
        s.driveDb = v[1];
        s.mix = static_cast<double> (v[2]) / 100.0;
        s.outputDb = v[3];
        s.eqIn = v[4] > 0.5f;
        s.hpfHz = v[5];
        s.lfFreqHz = v[6];
        s.lfGainDb = v[7];
        s.lfQ = v[8];
        s.midFreqHz = v[9];
        s.midGainDb = v[10];
        s.midQ = v[11];
        s.hfFreqHz = v[12];
        s.hfGainDb = v[13];
        s.hfQ = v[14];
        s.sat = v[15];
        return s;
    }
};
} // namespace kav::engine
