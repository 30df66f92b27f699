#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class Brv720Processor;

// The panel's refresh tick: compares the processor with what the panel recorded at the previous
// tick and emits "params" (changed parameters), "meter" (every tick) and "status" (when the
// MIDI-learn state changed), in that order.
namespace kav::ui::sync
{
// Sends one event to the page; false when the page will not receive it (while it is hidden).
using Emit = std::function<bool (const juce::Identifier& event, const juce::var& payload)>;

// Every parameter's current normalised value, in parameter order.
std::vector<float> normalisedValues (Brv720Processor& processor);

// One tick. lastTickValues holds each parameter's normalised value as read at the previous
// tick, lastStatusJson the last status as one-line JSON; both are brought up to date. A tick
// that the page does not receive empties both, so the first one it receives again sends every
// value and the status.
void tick (Brv720Processor& processor, std::vector<float>& lastTickValues, juce::String& lastStatusJson, const Emit& emit);

// A linear level as a meter position: 0 at or below -40 dBFS, 1 at 0 dBFS, at most 1.3.
float meterPosition (float level) noexcept;

// The status object: {"midiLearn": armed identifier, "midiMap": [{cc, id}, ...]}.
juce::var statusObject (Brv720Processor& processor);
} // namespace kav::ui::sync
