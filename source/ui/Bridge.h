#pragma once

#include "ui/PanelSync.h"

#include <juce_core/juce_core.h>

class Brv720Processor;

namespace kav::engine
{
class PresetFolder;
}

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

// The user's presets. Each event is answered with one "presets" event: {"presets": [{name,
// group, values: {id: value}}, ...] sorted by name, "unreadable": files that could not be read,
// "action": the event's name, "name": the preset it was about, "result": "done", "exists" (a
// preset of that name is there and overwrite was not given: the page asks, then sends the event
// again with overwrite), "invalidName", "missing" or "failed"}.

// "listPresets" {}.
void listPresets (engine::PresetFolder& folder, const juce::var& payload, const sync::Emit& emit);

// "savePreset" {name, group, overwrite}: saves the processor's current settings.
void savePreset (Brv720Processor& processor, engine::PresetFolder& folder, const juce::var& payload, const sync::Emit& emit);

// "deletePreset" {name}.
void deletePreset (engine::PresetFolder& folder, const juce::var& payload, const sync::Emit& emit);

// "renamePreset" {name, newName, overwrite}.
void renamePreset (engine::PresetFolder& folder, const juce::var& payload, const sync::Emit& emit);

// "remember" {tourSeen, clicksMuted, curveOpen, history}: what the editor keeps for this instance; the
// flags are taken only when they are booleans, the history (the panel's undo and redo, which
// only the panel reads) only when it is an object.
void remember (Brv720Processor& processor, const juce::var& payload);

// "ab" {live: "A" or "B", other: {id: value, ...}}: the A/B record after the panel switched or
// copied, kept with the instance and saved with its state; anything else is ignored.
void compare (Brv720Processor& processor, const juce::var& payload);

// The initialisation data: {"params": [{id, value}, ...], "tourSeen", "clicksMuted", "curveOpen",
// "meter", "environmentKept", "picture", "history", "ab"} with every ranged parameter's current
// value in its own units, in the processor's parameter order, what the editor keeps for this
// instance ("picture", the framing of the kept picture, only while it shows these values), the
// meter's positions now, and the A/B record.
juce::var bootObject (Brv720Processor& processor);
} // namespace kav::ui::bridge
