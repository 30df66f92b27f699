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
// not name to its default, as a host applies a preset; the host's bypass and the quality of
// the processing are never part of it.
struct Preset
{
    juce::String name, group;
    std::vector<std::pair<juce::String, float>> values;
};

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

// Sets every parameter a preset holds to the preset's value, or its default where the
// preset names none, and tells the host.
void applyPreset (Brv720Processor& processor, const Preset& preset);

// The factory presets in the browser's order (from engine/presets.json).
const std::vector<Preset>& factoryPresets();
} // namespace kav::engine
