/*
 * Keeps the A/B record behind one lock and converts it between the record itself, the saved
 * state's XML element and the panel's var payload. Both restore() and fromVar() filter incoming
 * values through presetEntry and then hand them to completed(). completed() starts from the
 * processor's current preset-held values and overrides the ones given, so the other side always
 * lists every parameter a preset holds. restore() replaces the record and increments the change
 * counter, while set() does not.
 */
#include "plugin/Compare.h"

#include "plugin/Brv720Processor.h"
#include "plugin/Preset.h"

namespace kav::engine
{
namespace
{
constexpr const char* paramTag = "PARAM";
}

Compare::Record Compare::record() const
{
    const juce::ScopedLock held (lock);
    // Returned as a copy under the lock, so a caller never reads the vector while set() replaces
    // it.
    return current;
}

void Compare::set (Record next)
{
    const juce::ScopedLock held (lock);
    current = std::move (next);
}

Compare::Record Compare::completed (Brv720Processor& processor, bool bLive, const std::vector<std::pair<juce::String, float>>& values)
{
    // Starts from the live value of every parameter a preset holds; the name and group passed to
    // currentSettings play no part here. If values names an identifier twice, the last one wins.
    Record record { bLive, currentSettings (processor, {}, {}).values };
    for (auto& [id, value] : record.other)
        for (const auto& [givenId, given] : values)
            if (givenId == id)
                value = given;
    return record;
}

void Compare::write (juce::XmlElement& root) const
{
    const auto r = record();
    auto* element = root.createNewChildElement (tag);
    // bLive true writes B; false writes A.
    element->setAttribute ("live", r.bLive ? "B" : "A");
    for (const auto& [id, value] : r.other)
    {
        auto* param = element->createNewChildElement (paramTag);
        param->setAttribute ("id", id);
        // The shortest text that reads back as the same float, so restore() gets the saved value
        // exactly.
        param->setAttribute ("value", valueText (value));
    }
}

void Compare::restore (Brv720Processor& processor, const juce::XmlElement* element)
{
    std::vector<std::pair<juce::String, float>> values;
    if (element != nullptr)
        for (const auto* param : element->getChildIterator())
            if (param->getTagName().equalsIgnoreCase (paramTag) && param->hasAttribute ("value"))
                if (auto entry = presetEntry (processor, param->getStringAttribute ("id"), param->getDoubleAttribute ("value")))
                    values.push_back (*entry);
    // A missing element leaves values empty, so the other side equals the live values and A is
    // live. Any live attribute other than B reads as A.
    set (completed (processor, element != nullptr && element->getStringAttribute ("live") == "B", values));
    // Incremented on every restore, even when the restored record equals the previous one.
    ++changes;
}

juce::var Compare::toVar (const Record& record)
{
    // Wrapping each DynamicObject in a var hands it to the var's reference count, so neither is
    // deleted here.
    auto* other = new juce::DynamicObject();
    for (const auto& [id, value] : record.other)
        other->setProperty (id, static_cast<double> (value));
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("live", record.bLive ? "B" : "A");
    payload->setProperty ("other", juce::var (other));
    return juce::var (payload);
}

std::optional<Compare::Record> Compare::fromVar (Brv720Processor& processor, const juce::var& payload)
{
    const auto live = payload.getProperty ("live", {});
    const auto* other = payload.getProperty ("other", {}).getDynamicObject();
    // Anything but the string A or B, or an other that is missing or not an object, rejects the
    // whole payload. Entries of other that are not numbers, such as booleans or strings, are
    // dropped one by one.
    if (! live.isString() || (live.toString() != "A" && live.toString() != "B") || other == nullptr)
        return std::nullopt;
    std::vector<std::pair<juce::String, float>> values;
    for (const auto& [name, value] : other->getProperties())
        if (value.isDouble() || value.isInt() || value.isInt64())
            if (auto entry = presetEntry (processor, name.toString(), static_cast<double> (value)))
                values.push_back (*entry);
    // An empty other gives both sides the live values.
    return completed (processor, live.toString() == "B", values);
}
} // namespace kav::engine
