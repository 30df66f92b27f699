#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

namespace kav::core
{
// Binds MIDI continuous controllers (0 to 127, on any channel) to parameter identifiers.
//
// The audio thread only calls handleController, which touches nothing but atomics. Everything
// else runs on the message thread, one callback at a time, so the strings need no lock.
// Relaxed ordering suffices: each atomic carries its whole datum and publishes nothing else.
class MidiLearn
{
public:
    struct Mapping
    {
        int cc = 0;
        juce::String paramId;
    };

    MidiLearn() noexcept;

    // Audio thread.
    void handleController (int cc, int value) noexcept;

    // Message thread.
    void arm (const juce::String& paramId);
    void cancel();
    void clear (const juce::String& paramId);
    void clearAll();
    void assign (int cc, const juce::String& paramId);
    void applyCapturedController();
    int takePendingValue (int cc) noexcept;
    std::vector<Mapping> mappings() const;

    const juce::String& paramIdFor (int cc) const noexcept { return paramIdForCc[static_cast<size_t> (cc)]; }
    const juce::String& armedParamId() const noexcept { return armedId; }
    bool isArmed() const noexcept { return armed.load (std::memory_order_relaxed); }

    static constexpr int numControllers = 128;

private:
    std::array<juce::String, numControllers> paramIdForCc;
    std::array<std::atomic<int>, numControllers> pendingValue;
    std::atomic<bool> armed { false };
    std::atomic<int> capturedCc { -1 };
    juce::String armedId;
};
} // namespace kav::core
