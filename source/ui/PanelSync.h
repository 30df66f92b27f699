#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class Brv720Processor;

// The panel's refresh tick: compares the processor with what the panel recorded at the previous
// tick and emits "params" (changed parameters), "meter" (when a level moved by more than the
// needle can show), "status" (when the MIDI-learn state changed) and "ab" (when the A/B record
// changed other than through the panel), in that order. A tick that has nothing to send
// allocates nothing.
namespace kav::ui::sync
{
// Sends one event to the page; false when the page will not receive it (while it is hidden).
using Emit = std::function<bool (const juce::Identifier& event, const juce::var& payload)>;

// Every parameter's current normalised value, in parameter order.
std::vector<float> normalisedValues (Brv720Processor& processor);

// The smallest move of a meter position that is sent: 0.02 dB, well under a tenth of a degree of
// the needle and a fifth of the readout's last digit.
inline constexpr float meterStep = 0.0005f;

// What the page was last sent; each tick brings it up to date.
struct TickState
{
    // The page starts from the processor's values as they are now (its boot object).
    explicit TickState (Brv720Processor& processor);

    // The page missed what was sent, or was loaded anew: the next tick sends every value, the
    // meter, the status and the A/B record.
    void forget() noexcept;

    std::vector<float> values; // each parameter's normalised value as read at the previous tick
    float meterIn = -1.0f; // the meter positions last sent; negative before the first
    float meterOut = -1.0f;
    unsigned statusChanges = 0; // the MIDI-learn change count when the status was last sent
    bool statusSent = false;
    unsigned compareChanges = 0; // the A/B record's change count when it was last sent
    bool compareSent = true;
    bool resendAll = false; // set when the page missed an event
};

// One tick. An event the page does not receive makes the state forget what was sent.
void tick (Brv720Processor& processor, TickState& state, const Emit& emit);

// A linear level as a meter position: 0 at or below -40 dBFS, 1 at 0 dBFS, at most 1.3.
float meterPosition (float level) noexcept;

// The meter's positions now, as "meter" sends them: {"in", "out"}.
juce::var meterObject (Brv720Processor& processor);

// The status object: {"midiLearn": armed identifier, "midiMap": [{cc, id}, ...]}.
juce::var statusObject (Brv720Processor& processor);
} // namespace kav::ui::sync
