/*
 * Moves presets between the processor's parameters, XML documents and the compiled factory table.
 * Every path filters parameters through inPresets. Incoming values pass through presetEntry, which
 * drops unknown identifiers and non-finite numbers and clamps the rest to range. applyPreset and
 * matchingPreset share positionIn, so a parameter a preset does not name goes to its default,
 * unless keptWhenUnnamed holds for it. Parameters kept that way are left alone by applying and
 * ignored by matching. factoryPresets builds its list once.
 */
#include "plugin/Preset.h"

#include "plugin/Brv720Processor.h"
#include "plugin/FactoryPresets.h"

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
    // The dynamic_cast also yields null for a null parameter, so a failed lookup is never held.
    // The static_casts below rely on this test.
    return dynamic_cast<juce::RangedAudioParameter*> (parameter) != nullptr && parameter != processor.getBypassParameter()
        && parameter->isAutomatable();
}

// Where the preset puts a parameter it holds, as a normalised value; nothing where it leaves
// the parameter as it is.
std::optional<float> positionIn (const Preset& preset, juce::RangedAudioParameter& parameter)
{
    for (const auto& [id, value] : preset.values)
        if (id == parameter.getParameterID())
            return parameter.convertTo0to1 (value);
    if (keptWhenUnnamed (parameter.getParameterID()))
        return std::nullopt;
    // getDefaultValue is already a 0-to-1 position, like the converted value above.
    return parameter.getDefaultValue();
}

juce::RangedAudioParameter* presetParameter (Brv720Processor& processor, const juce::String& id)
{
    auto* parameter = processor.parameters().getParameter (id);
    return inPresets (processor, parameter) ? parameter : nullptr;
}

juce::String text (std::string_view utf8)
{
    return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
}
} // namespace

juce::String valueText (float value)
{
    char text[32];
    // Without a format, to_chars writes the shortest text that reads back as the same float.
    const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
    return juce::String (text, static_cast<size_t> (end - text));
}

std::optional<std::pair<juce::String, float>> presetEntry (Brv720Processor& processor, const juce::String& id, double value)
{
    auto* parameter = presetParameter (processor, id);
    // isfinite drops NaN and the infinities, which have no place in a range.
    if (parameter == nullptr || ! std::isfinite (value))
        return std::nullopt;
    const auto& range = parameter->getNormalisableRange();
    // Clamped in the parameter's own units: for example, 30 on a range of 0 to 20 is kept as 20.
    return std::pair { id, juce::jlimit (range.start, range.end, static_cast<float> (value)) };
}

bool keptWhenUnnamed (const juce::String& id)
{
    // Linear search of the parameter table; an identifier the table lacks counts as not kept, so
    // it goes to its default.
    for (const auto& p : parameters)
        if (id == juce::String (p.id.data(), p.id.size()))
            return p.keptWhenUnnamed;
    return false;
}

std::unique_ptr<juce::XmlElement> presetDocument (Brv720Processor& processor, const Preset& preset)
{
    // The root takes the state tree's type, so presetFromDocument accepts this output as well as
    // saved states.
    auto document = std::make_unique<juce::XmlElement> (processor.parameters().state.getType());
    document->setAttribute ("name", preset.name);
    document->setAttribute ("group", preset.group);
    for (const auto& [id, value] : preset.values)
    {
        auto* param = document->createNewChildElement (paramTag);
        param->setAttribute ("id", id);
        param->setAttribute ("value", valueText (value));
    }
    return document;
}

std::optional<Preset> presetFromDocument (Brv720Processor& processor, const juce::XmlElement& document,
                                          const juce::String& fallbackName)
{
    // Compared ignoring case; any other root rejects the whole document.
    if (! document.getTagName().equalsIgnoreCase (processor.parameters().state.getType().toString()))
        return std::nullopt;
    // Both attributes are trimmed, so a name made only of spaces takes fallbackName.
    Preset preset { document.getStringAttribute ("name").trim(), document.getStringAttribute ("group", "User").trim(), {} };
    if (preset.name.isEmpty())
        preset.name = fallbackName;
    for (const auto* param : document.getChildIterator())
    {
        if (! param->getTagName().equalsIgnoreCase (paramTag) || ! param->hasAttribute ("value"))
            continue;
        // Duplicate identifiers are all kept; positionIn later uses the first.
        if (auto entry = presetEntry (processor, param->getStringAttribute ("id"), param->getDoubleAttribute ("value")))
            preset.values.push_back (*entry);
    }
    return preset;
}

Preset currentSettings (Brv720Processor& processor, const juce::String& name, const juce::String& group)
{
    Preset preset { name, group, {} };
    for (auto* p : processor.getParameters())
        if (inPresets (processor, p))
        {
            auto* ranged = static_cast<juce::RangedAudioParameter*> (p);
            // Stored in the parameter's own units, converted back from its 0-to-1 value.
            preset.values.emplace_back (ranged->getParameterID(), ranged->convertFrom0to1 (ranged->getValue()));
        }
    return preset;
}

void applyPreset (Brv720Processor& processor, const Preset& preset)
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> changes;
    for (auto* p : processor.getParameters())
    {
        if (! inPresets (processor, p))
            continue;
        auto* ranged = static_cast<juce::RangedAudioParameter*> (p);
        // Positions are compared exactly, so any difference counts as a change, and only
        // parameters that move enter the gesture.
        if (const auto position = positionIn (preset, *ranged); position && *position != ranged->getValue())
            changes.emplace_back (ranged, *position);
    }
    // Every gesture begins before any value is set and ends after all of them. With no changes,
    // nothing reaches the host.
    for (auto& [parameter, position] : changes)
        parameter->beginChangeGesture();
    for (auto& [parameter, position] : changes)
        parameter->setValueNotifyingHost (position);
    for (auto& [parameter, position] : changes)
        parameter->endChangeGesture();
}

int matchingPreset (Brv720Processor& processor, const std::vector<Preset>& presets)
{
    // Positions closer than this are the same setting, as the panel compares them.
    constexpr float same = 0.0001f;
    const auto matches = [&processor] (const Preset& preset) {
        for (auto* p : processor.getParameters())
        {
            if (! inPresets (processor, p))
                continue;
            auto* ranged = static_cast<juce::RangedAudioParameter*> (p);
            const auto position = positionIn (preset, *ranged);
            // A parameter kept when unnamed never rules a preset out.
            if (! position)
                continue;
            // Booleans compare by which side of 0.5 they fall on, others within same in 0-to-1
            // units. For example, 0.50005 and 0.5 match.
            const bool differ = ranged->isBoolean() ? (*position >= 0.5f) != (ranged->getValue() >= 0.5f)
                                                    : std::abs (*position - ranged->getValue()) > same;
            if (differ)
                return false;
        }
        return true;
    };
    // The first match wins, so when two presets equal the settings the earlier index is returned.
    for (size_t i = 0; i < presets.size(); ++i)
        if (matches (presets[i]))
            return static_cast<int> (i);
    return -1;
}

const std::vector<Preset>& factoryPresets()
{
    // A function-local static, built once on the first call; the returned reference stays valid
    // for the rest of the program.
    static const auto presets = [] {
        std::vector<Preset> list;
        for (const auto& entry : factory::presets)
        {
            Preset preset { text (entry.name), text (entry.group), {} };
            // Each entry covers count consecutive rows of the flat value table, starting at first.
            for (size_t i = entry.first; i < entry.first + entry.count; ++i)
                preset.values.emplace_back (text (factory::values[i].id), factory::values[i].value);
            list.push_back (std::move (preset));
        }
        return list;
    }();
    return presets;
}
} // namespace kav::engine
