/*
 * Builds the page's parameter, meter, status and A/B events and decides on each tick which to
 * send, with TickState recording what the page accepted. tick() runs the four checks in a fixed
 * order and stops at the first refused emit, calling forget() so the next tick sends everything
 * again. Recorded parameter values advance even for parameters that are not sent.
 */
#include "ui/PanelSync.h"

#include "plugin/Brv720Processor.h"

#include <cmath>
#include <utility>

namespace kav::ui::sync
{
// In getParameters() order, bypass included; TickState and the kept picture compare against this
// order.
std::vector<float> normalisedValues (Brv720Processor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}

float meterPosition (float level) noexcept
{
    // Written this way so that zero, negative and NaN levels all give 0 instead of a log of zero.
    if (! (level > 0.0f))
        return 0.0f;
    // Example: level 1.0 is 0 dBFS and gives 1.0; 0.1 (-20 dB) gives 0.5; 2.0 (+6.02 dB) gives
    // 1.15. Anything above +12 dB is capped at 1.3.
    return juce::jlimit (0.0f, 1.3f, (20.0f * std::log10 (level) + 40.0f) / 40.0f);
}

namespace
{
// The input's and the output's meter positions now, each the louder of its two channels.
std::pair<float, float> meterPositions (Brv720Processor& processor)
{
    // Meter levels 0 and 1 are the input's channels, 2 and 3 the output's.
    return { meterPosition (std::max (processor.meterLevel (0), processor.meterLevel (1))),
             meterPosition (std::max (processor.meterLevel (2), processor.meterLevel (3))) };
}

juce::var meterPayload (float in, float out)
{
    auto* meter = new juce::DynamicObject();
    meter->setProperty ("in", static_cast<double> (in));
    meter->setProperty ("out", static_cast<double> (out));
    return juce::var (meter);
}
} // namespace

juce::var meterObject (Brv720Processor& processor)
{
    const auto [in, out] = meterPositions (processor);
    return meterPayload (in, out);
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

TickState::TickState (Brv720Processor& processor)
    : values (normalisedValues (processor)), compareChanges (processor.abCompare().changeCount())
{
}

void TickState::forget() noexcept
{
    // Clearing compareSent makes the A/B record go again even though its count has not changed.
    resendAll = true;
    meterIn = meterOut = -1.0f;
    statusSent = false;
    compareSent = false;
}

void tick (Brv720Processor& processor, TickState& state, const Emit& emit)
{
    const auto missed = [&state] { state.forget(); };
    // The flag is consumed here; a later refused emit sets it again through forget().
    const bool all = state.resendAll;
    state.resendAll = false;

    const auto& params = processor.getParameters();
    // Keeps one slot per parameter even if the count changed.
    state.values.resize (static_cast<size_t> (params.size()));
    juce::Array<juce::var> changes;
    for (int i = 0; i < params.size(); ++i)
    {
        const float v = params[i]->getValue();
        auto& last = state.values[static_cast<size_t> (i)];
        // Moves of at most one millionth of the normalised range count as unchanged.
        const bool changed = all || std::abs (v - last) > 0.000001f;
        // Recorded before the bypass and non-ranged checks, so those parameters do not show up as
        // changed on every tick.
        last = v;
        if (! changed || params[i] == processor.getBypassParameter())
            continue;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]))
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("id", ranged->getParameterID());
            // Sent in the parameter's own units; for a linear range of 0 to 18, a normalised 0.5
            // goes out as 9.
            entry->setProperty ("value", static_cast<double> (ranged->getNormalisableRange().convertFrom0to1 (v)));
            changes.add (juce::var (entry));
        }
    }
    // With no changes nothing is emitted, and a refused "params" skips the meter, status and A/B
    // for this tick.
    if (! changes.isEmpty() && ! emit ("params", changes))
    {
        missed();
        return;
    }

    const auto [in, out] = meterPositions (processor);
    // A negative sent position means never sent. Example: a move from 0.5000 to 0.5004 stays under
    // meterStep and is not sent.
    const auto moved = [] (float now, float sent) { return sent < 0.0f || std::abs (now - sent) > meterStep; };
    if (moved (in, state.meterIn) || moved (out, state.meterOut))
    {
        if (! emit ("meter", meterPayload (in, out)))
        {
            missed();
            return;
        }
        // Recorded only once the page accepted them.
        state.meterIn = in;
        state.meterOut = out;
    }

    const auto statusChanges = processor.midiLearnMap().changeCount();
    if (! state.statusSent || statusChanges != state.statusChanges)
    {
        if (! emit ("status", statusObject (processor)))
        {
            missed();
            return;
        }
        state.statusSent = true;
        state.statusChanges = statusChanges;
    }

    const auto compareChanges = processor.abCompare().changeCount();
    if (state.compareSent && compareChanges == state.compareChanges)
        return;
    // Sends the current A/B record as converted by Compare::toVar.
    if (! emit ("ab", engine::Compare::toVar (processor.abCompare().record())))
    {
        missed();
        return;
    }
    state.compareSent = true;
    state.compareChanges = compareChanges;
}
} // namespace kav::ui::sync
