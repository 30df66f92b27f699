/*
 * Converts presets between the processor's parameters, documents shaped like a saved state, and
 * the factory tables. presetDocument writes a preset out and presetFromDocument reads one back,
 * leaving out unknown or non-number values and limiting the rest to their ranges. currentSettings
 * captures the live values and applyPreset sets them again. All four go through inPresets, so the
 * host's bypass and parameters that are not automatable never enter or leave a preset.
 * factoryPresets builds its list once, on the first call.
 */
#include "engine/Preset.h"

#include "engine/Brv720Processor.h"
#include "engine/FactoryPresets.h"

#include <charconv>
#include <cmath>

namespace kav::engine
{
namespace
{
constexpr const char* paramTag = "PARAM";

// Whether a preset holds the parameter: every ranged parameter that shapes the sound, not the
// host's bypass, nor one that hosts may not automate (the quality of the processing, which a
// preset leaves as the user set it).
bool inPresets (Brv720Processor& processor, juce::AudioProcessorParameter* parameter)
{
    // A null parameter, as getParameter gives for an unknown id, fails the cast and so is left out
    // too.
    return dynamic_cast<juce::RangedAudioParameter*> (parameter) != nullptr && parameter != processor.getBypassParameter()
        && parameter->isAutomatable();
}

juce::RangedAudioParameter* presetParameter (Brv720Processor& processor, const juce::String& id)
{
    auto* parameter = processor.parameters().getParameter (id);
    return inPresets (processor, parameter) ? parameter : nullptr;
}

// The shortest text that reads back as the same float: "4", "-1.5", "0.7".
juce::String numberText (float value)
{
    char text[32];
    // Without a format, to_chars writes the shortest form that reads back as the same float.
    // Thirty-two bytes hold any such form, so the call has room for every value.
    const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
    // The length comes from the returned end pointer because to_chars writes no terminator.
    return juce::String (text, static_cast<size_t> (end - text));
}

juce::String text (std::string_view utf8)
{
    // The length is passed explicitly, so the view need not end in a terminator.
    return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
}
} // namespace

std::unique_ptr<juce::XmlElement> presetDocument (Brv720Processor& processor, const Preset& preset)
{
    // The root takes the parameter tree's type, so presetFromDocument and a state restore both
    // accept the document.
    auto document = std::make_unique<juce::XmlElement> (processor.parameters().state.getType());
    document->setAttribute ("name", preset.name);
    document->setAttribute ("group", preset.group);
    for (const auto& [id, value] : preset.values)
    {
        auto* param = document->createNewChildElement (paramTag);
        param->setAttribute ("id", id);
        param->setAttribute ("value", numberText (value));
    }
    return document;
}

std::optional<Preset> presetFromDocument (Brv720Processor& processor, const juce::XmlElement& document,
                                          const juce::String& fallbackName)
{
    if (! document.getTagName().equalsIgnoreCase (processor.parameters().state.getType().toString()))
        return std::nullopt;
    // The name and group are trimmed first, so a name of only spaces also takes fallbackName.
    Preset preset { document.getStringAttribute ("name").trim(), document.getStringAttribute ("group", "User").trim(), {} };
    if (preset.name.isEmpty())
        preset.name = fallbackName;
    for (const auto* param : document.getChildIterator())
    {
        if (! param->getTagName().equalsIgnoreCase (paramTag) || ! param->hasAttribute ("value"))
            continue;
        const auto id = param->getStringAttribute ("id");
        auto* parameter = presetParameter (processor, id);
        const auto value = param->getDoubleAttribute ("value");
        // Infinite values are dropped just as NaN is, rather than being limited to the range's
        // ends.
        if (parameter == nullptr || ! std::isfinite (value))
            continue;
        const auto& range = parameter->getNormalisableRange();
        // For example, a range of 20 to 200 turns a stored 500 into 200.
        preset.values.emplace_back (id, juce::jlimit (range.start, range.end, static_cast<float> (value)));
    }
    return preset;
}

Preset currentSettings (Brv720Processor& processor, const juce::String& name, const juce::String& group)
{
    Preset preset { name, group, {} };
    for (auto* p : processor.getParameters())
        if (inPresets (processor, p))
        {
            // The static_cast holds because inPresets has already checked that the parameter is
            // ranged.
            auto* ranged = static_cast<juce::RangedAudioParameter*> (p);
            // The normalised value is turned back into the parameter's own units, the units
            // presetDocument writes.
            preset.values.emplace_back (ranged->getParameterID(), ranged->convertFrom0to1 (ranged->getValue()));
        }
    return preset;
}

void applyPreset (Brv720Processor& processor, const Preset& preset)
{
    for (auto* p : processor.getParameters())
    {
        if (! inPresets (processor, p))
            continue;
        auto* ranged = static_cast<juce::RangedAudioParameter*> (p);
        // The position starts at the normalised default. If the preset names an id twice, the
        // later value wins.
        auto position = ranged->getDefaultValue();
        for (const auto& [id, value] : preset.values)
            if (id == ranged->getParameterID())
                position = ranged->convertTo0to1 (value);
        ranged->setValueNotifyingHost (position);
    }
}

const std::vector<Preset>& factoryPresets()
{
    // This static local is initialised once, on the first call, and C++ makes that initialisation
    // thread-safe.
    static const auto presets = [] {
        std::vector<Preset> list;
        for (const auto& entry : factory::presets)
        {
            Preset preset { text (entry.name), text (entry.group), {} };
            // Each entry names a slice of the shared value table: count items starting at first.
            for (size_t i = entry.first; i < entry.first + entry.count; ++i)
                preset.values.emplace_back (text (factory::values[i].id), factory::values[i].value);
            list.push_back (std::move (preset));
        }
        return list;
    }();
    return presets;
}
} // namespace kav::engine
