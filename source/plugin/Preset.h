#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Brv720Processor;

namespace kav::engine
{
// A preset: its name, the group the browser files it under, and the values it sets, by
// parameter identifier in each parameter's own units. Applying it sets every parameter it does
// not name to its default, as a host applies a preset, but for those the parameter table keeps
// when unnamed (auto gain, which only the user's own presets hold); the host's bypass and the
// quality of the processing are never part of it.
struct Preset
{
    juce::String name, group;
    std::vector<std::pair<juce::String, float>> values;
};

// The shortest text that reads back as the same float: "4", "-1.5", "0.7".
juce::String valueText (float value);

// A value for a preset to hold: nothing for a parameter the processor does not have or that no
// preset holds, or a value that is not a number; a value outside the range is limited to it.
std::optional<std::pair<juce::String, float>> presetEntry (Brv720Processor& processor, const juce::String& id, double value);

// Whether a preset that does not name the parameter leaves it as it is.
bool keptWhenUnnamed (const juce::String& id);

// The preset as a document of the same kind as a saved state's (root "BRV720", one PARAM
// element with id and value for each value), with its name and group on the root.
std::unique_ptr<juce::XmlElement> presetDocument (Brv720Processor& processor, const Preset& preset);

// The preset a document holds, or nothing when the document is not a state's. Values of
// parameters the processor does not have (or that no preset holds) and values that are not numbers are
// left out; values outside a parameter's range are limited to it. A document without a name
// takes fallbackName, one without a group "User".
std::optional<Preset> presetFromDocument (Brv720Processor& processor, const juce::XmlElement& document,
                                          const juce::String& fallbackName);

// The processor's settings as a preset: the value of every parameter a preset holds.
Preset currentSettings (Brv720Processor& processor, const juce::String& name, const juce::String& group);

// Sets every parameter a preset holds to the preset's value, or its default where the preset
// names none: only those that change, all inside one gesture, so that a host records one step.
void applyPreset (Brv720Processor& processor, const Preset& preset);

// The index of the first preset of the list whose values the parameters hold, as the panel
// names it, or -1.
int matchingPreset (Brv720Processor& processor, const std::vector<Preset>& presets);

// The factory presets in the browser's order (from plugin/presets.json).
const std::vector<Preset>& factoryPresets();
} // namespace kav::engine
