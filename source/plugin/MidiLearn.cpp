/*
 * Binds controllers to parameter identifiers: a mutex guards the table, and the audio thread
 * writes only atomics. handleController keeps each controller's latest value in pendingValue and,
 * while a learn is armed, the controller number in capturedCc. Another thread then calls
 * applyCapturedController to turn the capture into a binding and takePendingValue to consume
 * values. Every change to the bindings or to the armed learn increments changes. assignLocked
 * keeps each parameter on at most one controller.
 */
#include "plugin/MidiLearn.h"

namespace kav::core
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

bool isController (int cc) noexcept { return cc >= 0 && cc < MidiLearn::numControllers; }
} // namespace

MidiLearn::MidiLearn() noexcept
{
    // -1 marks "no pending value"; takePendingValue returns it for a controller that has not
    // moved.
    for (auto& v : pendingValue)
        v.store (-1, relaxed);
}

void MidiLearn::handleController (int cc, int value) noexcept
{
    if (! isController (cc))
        return;
    // Only the latest value per controller survives; values arriving between two takes overwrite
    // each other.
    pendingValue[static_cast<size_t> (cc)].store (value, relaxed);
    // While armed, the last controller moved is the one captured.
    if (armed.load (relaxed))
        capturedCc.store (cc, relaxed);
}

void MidiLearn::arm (const juce::String& paramId)
{
    const std::scoped_lock guard (lock);
    // capturedCc is reset before armed is set, so a capture left over from an earlier learn
    // can never complete this one.
    armedId = paramId;
    capturedCc.store (-1, relaxed);
    // An empty identifier disarms instead, which is all cancel() does.
    armed.store (paramId.isNotEmpty(), relaxed);
    changes.fetch_add (1, relaxed);
}

void MidiLearn::cancel()
{
    arm ({});
}

void MidiLearn::clear (const juce::String& paramId)
{
    const std::scoped_lock guard (lock);
    clearLocked (paramId);
    changes.fetch_add (1, relaxed);
}

void MidiLearn::clearAll()
{
    // Also ends any armed learn, because replaceAll disarms.
    replaceAll ({});
}

void MidiLearn::assign (int cc, const juce::String& paramId)
{
    const std::scoped_lock guard (lock);
    assignLocked (cc, paramId);
    changes.fetch_add (1, relaxed);
}

void MidiLearn::replaceAll (const std::vector<Mapping>& bindings)
{
    const std::scoped_lock guard (lock);
    // Cleared first, so only the listed bindings remain. assignLocked skips invalid entries, and a
    // parameter listed twice keeps its last controller.
    for (auto& slot : paramIdForCc)
        slot.clear();
    for (const auto& binding : bindings)
        assignLocked (binding.cc, binding.paramId);
    disarmLocked();
    changes.fetch_add (1, relaxed);
}

void MidiLearn::applyCapturedController()
{
    // This unlocked check keeps the usual not-armed call from taking the lock.
    if (! armed.load (relaxed))
        return;

    const std::scoped_lock guard (lock);
    // exchange consumes the capture so it binds at most once. armed is read again under the lock,
    // since cancel or replaceAll may have disarmed before the lock was taken.
    const int cc = capturedCc.exchange (-1, relaxed);
    if (cc < 0 || ! armed.load (relaxed))
        return;

    // The learn ends even when the capture could not be bound.
    if (cc < numControllers && armedId.isNotEmpty())
        assignLocked (cc, armedId);
    disarmLocked();
    changes.fetch_add (1, relaxed);
}

void MidiLearn::clearLocked (const juce::String& paramId)
{
    for (auto& slot : paramIdForCc)
        if (slot == paramId)
            slot.clear();
}

void MidiLearn::assignLocked (int cc, const juce::String& paramId)
{
    if (! isController (cc) || paramId.isEmpty())
        return;
    // One controller per parameter: the identifier leaves any slot it held before.
    clearLocked (paramId);
    paramIdForCc[static_cast<size_t> (cc)] = paramId;
    // The message that made the binding must not also move the parameter.
    pendingValue[static_cast<size_t> (cc)].store (-1, relaxed);
}

void MidiLearn::disarmLocked()
{
    armed.store (false, relaxed);
    armedId.clear();
}

int MidiLearn::takePendingValue (int cc) noexcept
{
    if (! isController (cc))
        return -1;
    // Consumes the value: a second call before the controller moves again returns -1.
    return pendingValue[static_cast<size_t> (cc)].exchange (-1, relaxed);
}

juce::String MidiLearn::paramIdFor (int cc) const
{
    if (! isController (cc))
        return {};
    const std::scoped_lock guard (lock);
    return paramIdForCc[static_cast<size_t> (cc)];
}

juce::String MidiLearn::armedParamId() const
{
    const std::scoped_lock guard (lock);
    return armedId;
}

std::vector<MidiLearn::Mapping> MidiLearn::mappings() const
{
    const std::scoped_lock guard (lock);
    std::vector<Mapping> result;
    // Listed in ascending controller order.
    for (int cc = 0; cc < numControllers; ++cc)
        if (paramIdForCc[static_cast<size_t> (cc)].isNotEmpty())
            result.push_back ({ cc, paramIdForCc[static_cast<size_t> (cc)] });
    return result;
}
} // namespace kav::core
