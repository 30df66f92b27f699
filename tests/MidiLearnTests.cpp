/*
 * Table-driven tests of the processor's MIDI learn map. Each case replays a list of steps on a
 * fresh fixture: calls made on the message thread, controller messages fed through a processed
 * block, and timer ticks. It then compares the controller-to-identifier slots, the armed
 * identifier and chosen parameter values. A second test binds controller 11 directly, hands it a
 * value and ticks the timer, checking where the value lands in each parameter's own range.
 * Controller values reach parameters only on a tick, so every case that expects movement ends with
 * one.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{
// One thing that happens to the map: a call on the message thread, a controller message
// through the block frame (on a MIDI channel), or a tick of the processor's timer.
struct Step
{
    // Kind picks which fields count: Arm and Clear read id, Assign reads cc and id, Cc reads cc,
    // value and channel, and the rest read none.
    enum Kind { Arm, Cancel, Clear, ClearAll, Assign, Cc, Tick } kind;
    const char* id = "";
    int cc = 0;
    int value = 0;
    // Defaults to MIDI channel 1, so cc() callers need name a channel only to show that learning
    // ignores it.
    int channel = 1;
};

Step arm (const char* id) { return { Step::Arm, id }; }
Step cancel() { return { Step::Cancel }; }
Step clear (const char* id) { return { Step::Clear, id }; }
Step clearAll() { return { Step::ClearAll }; }
// Aggregate initialisation follows member order kind, id, cc, value, channel, which is why the
// identifier comes before the controller number here.
Step assign (int cc, const char* id) { return { Step::Assign, id, cc }; }
Step cc (int number, int value, int channel = 1) { return { Step::Cc, "", number, value, channel }; }
Step tick() { return { Step::Tick }; }

struct Case
{
    const char* name;
    std::vector<Step> steps;
    // Expected controller number to identifier after all steps; an empty map means nothing stays
    // bound.
    std::map<int, juce::String> slots;
    // Expected armedParamId after all steps, empty when no learn is waiting.
    juce::String armed;
    std::vector<std::pair<const char*, float>> values; // parameters checked in their own units
};

// The expected values follow from the ranges the cases show. For drive, controller 127 gives 18
// and 0 gives -18, and its untouched value is 0. Mix stays at 100 when no tick applies a value.
const Case cases[] = {
    { "learn completes on the tick without moving the parameter",
      { arm ("drive"), cc (20, 90, 5), tick() }, { { 20, "drive" } }, "", { { "drive", 0.0f } } },
    { "a later message on any channel moves it",
      { arm ("drive"), cc (20, 90, 5), tick(), cc (20, 127, 1), tick() }, { { 20, "drive" } }, "", { { "drive", 18.0f } } },
    { "controller value 0 gives the minimum",
      { assign (1, "drive"), cc (1, 0), tick() }, { { 1, "drive" } }, "", { { "drive", -18.0f } } },
    { "a bound controller moves on the next tick only",
      { assign (1, "mix"), cc (1, 0) }, { { 1, "mix" } }, "", { { "mix", 100.0f } } },
    { "re-binding takes the controller from another parameter",
      { assign (20, "mix"), arm ("drive"), cc (20, 10), tick() }, { { 20, "drive" } }, "", { { "mix", 100.0f } } },
    { "re-binding moves the parameter to the new controller",
      { assign (7, "drive"), arm ("drive"), cc (9, 5), tick() }, { { 9, "drive" } }, "", {} },
    { "the last controller before the tick is bound",
      { arm ("drive"), cc (3, 1), cc (4, 1), tick() }, { { 4, "drive" } }, "", {} },
    { "arming again replaces the waiting identifier",
      { arm ("drive"), arm ("mix"), cc (5, 1), tick() }, { { 5, "mix" } }, "", {} },
    { "a cancelled learn binds nothing",
      { arm ("drive"), cancel(), cc (5, 100), tick() }, {}, "", { { "drive", 0.0f } } },
    { "after a cancel an already bound controller still moves its parameter",
      { assign (5, "mix"), arm ("drive"), cancel(), cc (5, 0), tick() }, { { 5, "mix" } }, "", { { "mix", 0.0f } } },
    { "arming with an empty identifier arms nothing",
      { arm (""), cc (5, 1), tick() }, {}, "", {} },
    { "armed stays armed until a controller moves",
      { arm ("hpf"), tick(), tick() }, {}, "hpf", {} },
    { "clear empties the slot and leaves a waiting learn armed",
      { assign (12, "drive"), arm ("mix"), clear ("drive") }, {}, "mix", {} },
    { "clear is exact and case-sensitive",
      { assign (12, "drive"), clear ("Drive"), clear ("") }, { { 12, "drive" } }, "", {} },
    { "clearAll empties every slot and disarms",
      { assign (12, "drive"), assign (13, "mix"), arm ("hpf"), clearAll(), cc (12, 0), tick() }, {}, "", { { "drive", 0.0f } } },
    { "an identifier that names no parameter is kept and moves nothing",
      { assign (30, "nope"), cc (30, 127), tick() }, { { 30, "nope" } }, "", { { "drive", 0.0f }, { "sat", 0.0f } } },
    { "assign drops the pending value of its controller",
      { cc (40, 127), assign (40, "sat"), tick() }, { { 40, "sat" } }, "", { { "sat", 0.0f } } },
    { "out-of-range assignments are ignored",
      { assign (-1, "drive"), assign (128, "drive"), assign (3, "") }, {}, "", {} },
};
} // namespace

TEST (MidiLearn, Scenarios)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh fixture per case keeps bindings and pending values from leaking between cases.
        ProcessorFixture f;
        auto& learn = f.processor.midiLearnMap();

        for (const auto& step : c.steps)
        {
            switch (step.kind)
            {
                case Step::Arm: learn.arm (step.id); break;
                case Step::Cancel: learn.cancel(); break;
                case Step::Clear: learn.clear (step.id); break;
                case Step::ClearAll: learn.clearAll(); break;
                case Step::Assign: learn.assign (step.cc, step.id); break;
                // The tick is where a waiting learn completes and pending controller values are
                // applied to parameters.
                case Step::Tick: f.processor.timerCallback(); break;
                case Step::Cc:
                {
                    juce::MidiBuffer midi;
                    // The event sits at sample 0 of a 32-sample block, so it reaches the map
                    // through the audio path rather than a direct call.
                    midi.addEvent (juce::MidiMessage::controllerEvent (step.channel, step.cc, step.value), 0);
                    f.process (32, midi);
                    break;
                }
            }
        }

        // Rebuilding into a sorted map makes the comparison independent of the order mappings()
        // returns them in.
        std::map<int, juce::String> slots;
        for (const auto& m : learn.mappings())
            slots[m.cc] = m.paramId;
        EXPECT_EQ (slots, c.slots);
        EXPECT_EQ (learn.armedParamId(), c.armed);
        for (auto [id, value] : c.values)
            EXPECT_FLOAT_EQ (f.get (id), value) << id;
    }
}

TEST (MidiLearn, ControllerValuesLandThroughEachParametersRange)
{
    struct Row
    {
        const char* id;
        int value;
        float expected;
    };
    // Drive spans -18 to 18, so value 64 gives -18 + 36 × 64 / 127 ≈ 0.142. Pre_in is a switch
    // holding value / 127: 63 gives 0.496, which is off, and 64 gives 0.504, which is on.
    const Row rows[] = {
        { "hpf", 0, 20.0f },     { "hpf", 127, 300.0f },     { "drive", 64, -18.0f + 36.0f * 64.0f / 127.0f },
        { "pre_in", 63, 63.0f / 127.0f }, { "pre_in", 64, 64.0f / 127.0f }, { "mid_freq", 127, 7000.0f },
    };
    for (const auto& row : rows)
    {
        ProcessorFixture f;
        auto& learn = f.processor.midiLearnMap();
        learn.assign (11, row.id);
        // Called directly instead of through a block, so the value waits as pending until
        // timerCallback.
        learn.handleController (11, row.value);
        f.processor.timerCallback();
        EXPECT_NEAR (f.get (row.id), row.expected, 1e-3f) << row.id << " at " << row.value;
        // A switch keeps the controller's value as a host's, and is on from the middle up.
        if (auto* p = f.processor.parameters().getParameter (row.id); p->isBoolean())
            EXPECT_EQ (p->getText (p->getValue(), 8), row.value >= 64 ? "On" : "Off");
    }

    // Skewed ranges: the middle of the controller travel lands near each range's centre.
    const std::pair<const char*, float> centres[] = { { "hpf", 80 }, { "lf_freq", 150 }, { "mid_freq", 1800 }, { "hf_freq", 8000 } };
    // Value 64 becomes normalised 64 / 127 ≈ 0.504 before convertFrom0to1, so on a skewed range it
    // lands just above the centre but below the 0.52 point.
    for (auto [id, centre] : centres)
    {
        ProcessorFixture f;
        auto* p = f.processor.parameters().getParameter (id);
        f.processor.midiLearnMap().assign (11, id);
        f.processor.midiLearnMap().handleController (11, 64);
        f.processor.timerCallback();
        EXPECT_FLOAT_EQ (f.get (id), p->convertFrom0to1 (64.0f / 127.0f)) << id;
        EXPECT_GT (f.get (id), centre) << id;
        EXPECT_LT (f.get (id), p->convertFrom0to1 (0.52f)) << id;
    }
}
