#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

class Brv720Processor;

namespace kav::engine
{
// The A/B compare of one instance: which of its two settings is live, and the other one's
// values (every parameter a preset holds, by identifier, in its own units). The live side is
// the parameters themselves; the panel switches and copies, and hands the record over here to
// be kept and saved with the project. A record that is not the panel's doing (a project
// restored) counts as a change the panel is told of.
class Compare
{
public:
    struct Record
    {
        bool bLive = false;
        std::vector<std::pair<juce::String, float>> other;
        bool operator== (const Record&) const = default;
    };

    Record record() const;
    // From the panel, which already shows it.
    void set (Record next);
    // Counts the records that did not come from the panel.
    unsigned changeCount() const noexcept { return changes.load(); }

    // The record as the saved state's element, and back: a state without one (saved before
    // A/B existed) has both sides equal to the values it restored. Values are read as a
    // preset's are: unknown identifiers and values that are not numbers are left out, those
    // outside a range limited to it, and a parameter the element does not name takes the live
    // value.
    void write (juce::XmlElement& root) const;
    void restore (Brv720Processor& processor, const juce::XmlElement* element);

    // The record as the panel's payload, {"live": "A" or "B", "other": {id: value, ...}}, and
    // from one, read as restore() reads the element; nothing when it is not one.
    static juce::var toVar (const Record& record);
    static std::optional<Record> fromVar (Brv720Processor& processor, const juce::var& payload);

    static constexpr const char* tag = "AB";

private:
    static Record completed (Brv720Processor& processor, bool bLive, const std::vector<std::pair<juce::String, float>>& values);

    mutable juce::CriticalSection lock;
    Record current;
    std::atomic<unsigned> changes { 0 };
};
} // namespace kav::engine
