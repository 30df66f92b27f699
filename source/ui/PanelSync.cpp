#include "ui/PanelSync.h"

#include "engine/Brv720Processor.h"

#include <cmath>

namespace kav::ui::sync
{
std::vector<float> normalisedValues (Brv720Processor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}

float meterPosition (float level) noexcept
{
    if (! (level > 0.0f))
        return 0.0f;
    return juce::jlimit (0.0f, 1.3f, (20.0f * std::log10 (level) + 40.0f) / 40.0f);
}

juce::var statusObject (Brv720Processor& processor)
{
    auto& learn = processor.midiLearnMap();
    juce::Array<juce::var> map;
    for (const auto& m : learn.mappings())
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("cc", m.cc);
        entry->setProperty ("id", m.paramId);
        map.add (juce::var (entry));
    }
    auto* status = new juce::DynamicObject();
    status->setProperty ("midiLearn", learn.armedParamId());
    status->setProperty ("midiMap", map);
    return juce::var (status);
}

void tick (Brv720Processor& processor, std::vector<float>& lastTickValues, juce::String& lastStatusJson, const Emit& emit)
{
    const auto& params = processor.getParameters();
    juce::Array<juce::var> changes;
    for (int i = 0; i < params.size(); ++i)
    {
        const float v = params[i]->getValue();
        const auto index = static_cast<size_t> (i);
        const bool changed = index >= lastTickValues.size() || std::abs (v - lastTickValues[index]) > 0.000001f;
        if (! changed || params[i] == processor.getBypassParameter())
            continue;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]))
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("id", ranged->getParameterID());
            entry->setProperty ("value", static_cast<double> (ranged->getNormalisableRange().convertFrom0to1 (v)));
            changes.add (juce::var (entry));
        }
    }
    lastTickValues = normalisedValues (processor);

    if (! changes.isEmpty())
        emit ("params", changes);

    auto* meter = new juce::DynamicObject();
    meter->setProperty ("in", static_cast<double> (meterPosition (std::max (processor.meterLevel (0), processor.meterLevel (1)))));
    meter->setProperty ("out", static_cast<double> (meterPosition (std::max (processor.meterLevel (2), processor.meterLevel (3)))));
    if (! emit ("meter", juce::var (meter)))
    {
        lastTickValues.clear();
        lastStatusJson.clear();
        return;
    }

    const auto status = statusObject (processor);
    const auto json = juce::JSON::toString (status, true);
    if (json != lastStatusJson)
    {
        lastStatusJson = json;
        emit ("status", status);
    }
}
} // namespace kav::ui::sync
