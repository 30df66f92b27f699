#pragma once

#include <juce_core/juce_core.h>

class Brv720Processor;

// What the page's events do to the processor. Each takes the event's payload as the page sent
// it; a missing field reads as the empty string, 0 or false, and a wrong one does nothing
// harmful. The panel registers them as the web view's event listeners.
namespace kav::ui::bridge
{
// "setParam" {id, value}: sets the parameter, value in its own units, clamped to its range.
void setParam (Brv720Processor& processor, const juce::var& payload);

// "gesture" {id, begin}: begins or ends the host's change gesture on the parameter.
void gesture (Brv720Processor& processor, const juce::var& payload);

// "midiLearn" {action, id}: "arm", "cancel", "clear" or "clearAll" on the MIDI-learn map.
void midiLearn (Brv720Processor& processor, const juce::var& payload);

// "remember" {tourSeen, clicksMuted}: what the editor keeps for this instance; each field is
// taken only when it is a boolean.
void remember (Brv720Processor& processor, const juce::var& payload);

// The initialisation data: {"params": [{id, value}, ...], "tourSeen", "clicksMuted"} with every
// ranged parameter's current value in its own units, in the processor's parameter order, and
// what the editor keeps for this instance.
juce::var bootObject (Brv720Processor& processor);
} // namespace kav::ui::bridge
