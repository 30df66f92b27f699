/*
 * Turns the web page's events into changes on the processor and its preset folder, and builds the
 * object the page starts from. Each handler reads its fields from the payload, finds what it acts
 * on (a parameter by "id", the MIDI-learn map, the editor's memory, the A/B record) and leaves
 * things as they were when a field does not fit. Every preset handler ends in answer, which lists
 * the folder again and emits one "presets" event with the whole listing and the outcome.
 * bootObject reads the same parameters and memory back the other way.
 */
#include "ui/Bridge.h"

#include "plugin/Brv720Processor.h"
#include "plugin/PresetFolder.h"
#include "ui/EnvironmentCache.h"
#include "ui/KeptPicture.h"

#include <cmath>
#include <utility>

namespace kav::ui::bridge
{
namespace
{
juce::RangedAudioParameter* parameterNamed (Brv720Processor& processor, const juce::var& payload)
{
    // A missing "id" reads as the empty string; the result may be null, and every caller checks
    // for that before use.
    return processor.parameters().getParameter (payload.getProperty ("id", {}).toString());
}
// A preset's name only from text: anything else would save under "Object 0x..." or "[1]".
juce::String text (const juce::var& payload, const char* field)
{
    const auto value = payload.getProperty (field, {});
    return value.isString() ? value.toString() : juce::String();
}

void answer (engine::PresetFolder& folder, const char* action, const juce::String& name, engine::PresetFolder::Outcome outcome,
             const sync::Emit& emit)
{
    using Outcome = engine::PresetFolder::Outcome;
    // Listed again after the action, so the reply shows the folder as the action left it.
    const auto listing = folder.list();
    juce::Array<juce::var> presets;
    for (const auto& preset : listing.presets)
    {
        auto* values = new juce::DynamicObject();
        for (const auto& [id, value] : preset.values)
            values->setProperty (id, static_cast<double> (value));
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", preset.name);
        entry->setProperty ("group", preset.group);
        entry->setProperty ("values", juce::var (values));
        presets.add (juce::var (entry));
    }
    auto* reply = new juce::DynamicObject();
    reply->setProperty ("presets", presets);
    reply->setProperty ("unreadable", listing.unreadable);
    reply->setProperty ("action", action);
    reply->setProperty ("name", name);
    // Any outcome not named here is reported as "failed".
    reply->setProperty ("result", outcome == Outcome::done ? "done" : outcome == Outcome::exists ? "exists"
                                 : outcome == Outcome::invalidName ? "invalidName" : outcome == Outcome::missing ? "missing" : "failed");
    emit ("presets", juce::var (reply));
}
} // namespace

void setParam (Brv720Processor& processor, const juce::var& payload)
{
    auto* parameter = parameterNamed (processor, payload);
    if (parameter == nullptr)
        return;
    // A missing "value" reads as 0 in the parameter's own units.
    const auto value = static_cast<float> (static_cast<double> (payload.getProperty ("value", 0.0)));
    const auto position = parameter->getNormalisableRange().convertTo0to1 (value);
    // Text such as "nan" in place of a number would pass every clamp and silence the audio.
    if (std::isnan (position))
        return;
    // Clamped in normalised form, so a value beyond either end of the range sets that end.
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, position));
}

void gesture (Brv720Processor& processor, const juce::var& payload)
{
    auto* parameter = parameterNamed (processor, payload);
    if (parameter == nullptr)
        return;
    // Only a "begin" that reads as true starts a gesture; a missing or false one ends it.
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
    // An action matching none of the four names does nothing.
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
    // Each flag is written through a pointer into the processor's memory, and only when the
    // payload holds a boolean for it, so absent flags keep their values.
    for (auto [name, field] : { std::pair { "tourSeen", &memory.tourSeen }, std::pair { "clicksMuted", &memory.clicksMuted },
                                std::pair { "curveOpen", &memory.curveOpen } })
        if (const auto value = payload.getProperty (name, {}); value.isBool())
            *field = static_cast<bool> (value);
    if (const auto history = payload.getProperty ("history", {}); history.isObject())
        memory.history = history;
}

void compare (Brv720Processor& processor, const juce::var& payload)
{
    // When fromVar gives no record, the kept A/B record stays as it was.
    if (auto record = engine::Compare::fromVar (processor, payload))
        processor.abCompare().set (std::move (*record));
}

void listPresets (engine::PresetFolder& folder, const juce::var&, const sync::Emit& emit)
{
    answer (folder, "listPresets", {}, engine::PresetFolder::Outcome::done, emit);
}

void savePreset (Brv720Processor& processor, engine::PresetFolder& folder, const juce::var& payload, const sync::Emit& emit)
{
    const auto name = text (payload, "name");
    auto group = text (payload, "group");
    // An empty or non-text group saves under "User"; the name is passed on as given.
    const auto preset = engine::currentSettings (processor, name, group.isEmpty() ? "User" : group);
    // A missing "overwrite" reads as false, so an existing preset of that name is not replaced.
    answer (folder, "savePreset", name, folder.save (preset, payload.getProperty ("overwrite", false)), emit);
}

void deletePreset (engine::PresetFolder& folder, const juce::var& payload, const sync::Emit& emit)
{
    const auto name = text (payload, "name");
    answer (folder, "deletePreset", name, folder.remove (name), emit);
}

void renamePreset (engine::PresetFolder& folder, const juce::var& payload, const sync::Emit& emit)
{
    const auto name = text (payload, "name");
    // The reply carries the old name, not the new one.
    answer (folder, "renamePreset", name, folder.rename (name, text (payload, "newName"), payload.getProperty ("overwrite", false)), emit);
}

juce::var bootObject (Brv720Processor& processor)
{
    juce::Array<juce::var> params;
    for (auto* p : processor.getParameters())
    {
        // The host's bypass belongs to the host: the panel has no control for it.
        if (p == processor.getBypassParameter())
            continue;
        // Parameters that are not ranged are left out of the list.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("id", ranged->getParameterID());
            // Converted from normalised back to the parameter's units, the same units setParam
            // takes.
            entry->setProperty ("value", static_cast<double> (ranged->getNormalisableRange().convertFrom0to1 (ranged->getValue())));
            params.add (juce::var (entry));
        }
    }
    auto* boot = new juce::DynamicObject();
    boot->setProperty ("params", params);
    boot->setProperty ("tourSeen", processor.editorMemory().tourSeen);
    boot->setProperty ("clicksMuted", processor.editorMemory().clicksMuted);
    boot->setProperty ("curveOpen", processor.editorMemory().curveOpen);
    boot->setProperty ("meter", sync::meterObject (processor));
    boot->setProperty ("environmentKept", environment::isKept());
    // "picture" is added only when framing gives a string; otherwise the key is absent.
    if (const auto framing = picture::framing (processor); framing.isString())
        boot->setProperty ("picture", framing);
    boot->setProperty ("history", processor.editorMemory().history);
    boot->setProperty ("ab", engine::Compare::toVar (processor.abCompare().record()));
    return juce::var (boot);
}
} // namespace kav::ui::bridge
