#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace kav::core
{
// Binds MIDI continuous controllers (0 to 127, on any channel) to parameter identifiers.
//
// The audio thread only calls handleController, which touches nothing but atomics, so it never
// waits. Everything else may run on several threads at once (the message thread's timer and
// panel, and the host's threads that save and restore state), so the strings are guarded by
// one lock and handed out as copies. Relaxed ordering suffices for the atomics: each carries
// its whole datum and publishes nothing else.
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

    // Any other thread.
    void arm (const juce::String& paramId);
    void cancel();
    void clear (const juce::String& paramId);
    void clearAll();
    void assign (int cc, const juce::String& paramId);
    // Replaces every binding at once (a restored state), leaving no learn armed.
    void replaceAll (const std::vector<Mapping>& bindings);
    void applyCapturedController();
    int takePendingValue (int cc) noexcept;
    std::vector<Mapping> mappings() const;

    juce::String paramIdFor (int cc) const;
    juce::String armedParamId() const;
    // Counts the changes of the bindings or of the armed learn, so a reader can tell that they
    // changed without copying them.
    unsigned changeCount() const noexcept { return changes.load (std::memory_order_relaxed); }

    static constexpr int numControllers = 128;

private:
    void clearLocked (const juce::String& paramId);
    void assignLocked (int cc, const juce::String& paramId);
    void disarmLocked();

    mutable std::mutex lock;
    std::array<juce::String, numControllers> paramIdForCc;
    std::array<std::atomic<int>, numControllers> pendingValue;
    std::atomic<bool> armed { false };
    std::atomic<int> capturedCc { -1 };
    std::atomic<unsigned> changes { 0 };
    juce::String armedId;
};
} // namespace kav::core
