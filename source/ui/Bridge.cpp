#include "ui/Bridge.h"

#include "engine/Brv720Processor.h"

#include <cmath>
#include <utility>

namespace kav::ui::bridge
{
namespace
{
juce::RangedAudioParameter* parameterNamed (Brv720Processor& processor, const juce::var& payload)
{
    return processor.parameters().getParameter (payload.getProperty ("id", {}).toString());
}
} // namespace

void setParam (Brv720Processor& processor, const juce::var& payload)
{
    auto* parameter = parameterNamed (processor, payload);
    if (parameter == nullptr)
        return;
    const auto value = static_cast<float> (static_cast<double> (payload.getProperty ("value", 0.0)));
    const auto position = parameter->getNormalisableRange().convertTo0to1 (value);
    // Text such as "nan" in place of a number would pass every clamp and silence the audio.
    if (std::isnan (position))
        return;
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, position));
}

void gesture (Brv720Processor& processor, const juce::var& payload)
{
    auto* parameter = parameterNamed (processor, payload);
    if (parameter == nullptr)
        return;
    if (static_cast<bool> (payload.getProperty ("begin", false)))
        parameter->beginChangeGesture();
    else
        parameter->endChangeGesture();
}

void midiLearn (Brv720Processor& processor, const juce::var& payload)
{
    auto& learn = processor.midiLearnMap();
    const auto action = payload.getProperty ("action", {}).toString();
    const auto id = payload.getProperty ("id", {}).toString();
    if (action == "arm")
        learn.arm (id);
    else if (action == "cancel")
        learn.cancel();
    else if (action == "clear")
        learn.clear (id);
    else if (action == "clearAll")
        learn.clearAll();
}

void remember (Brv720Processor& processor, const juce::var& payload)
{
    auto& memory = processor.editorMemory();
    for (auto [name, field] : { std::pair { "tourSeen", &memory.tourSeen }, std::pair { "clicksMuted", &memory.clicksMuted } })
        if (const auto value = payload.getProperty (name, {}); value.isBool())
            *field = static_cast<bool> (value);
}

juce::var bootObject (Brv720Processor& processor)
{
    juce::Array<juce::var> params;
    for (auto* p : processor.getParameters())
    {
        // The host's bypass belongs to the host: the panel has no control for it.
        if (p == processor.getBypassParameter())
            continue;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("id", ranged->getParameterID());
            entry->setProperty ("value", static_cast<double> (ranged->getNormalisableRange().convertFrom0to1 (ranged->getValue())));
            params.add (juce::var (entry));
        }
    }
    auto* boot = new juce::DynamicObject();
    boot->setProperty ("params", params);
    boot->setProperty ("tourSeen", processor.editorMemory().tourSeen);
    boot->setProperty ("clicksMuted", processor.editorMemory().clicksMuted);
    return juce::var (boot);
}
} // namespace kav::ui::bridge
