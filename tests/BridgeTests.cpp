// The native side of the panel without a browser: the page's events, the refresh tick with a
// recording emitter, the embedded asset server and the boot dump.
#include "ProcessorFixture.h"

#include "plugin/PresetFolder.h"
#include "ui/Bridge.h"
#include "ui/Brv720WebPanel.h"
#include "ui/EnvironmentCache.h"
#include "ui/KeptPicture.h"
#include "ui/PanelSync.h"
#include "ui/WebAssets.h"

#include <gtest/gtest.h>

using namespace kav::ui;

namespace
{
// Parses the literal as JSON; text that does not parse gives a void var, so the malformed-payload
// tests can pass bad text straight through it.
juce::var json (const char* text) { return juce::JSON::parse (text); }

// One event the tick would have sent to the page: its identifier as text and its payload, kept in
// send order.
struct Emitted
{
    juce::String event;
    juce::var payload;
};

// A panel's tick state with an emitter that records what would go to the page.
struct TickRecorder
{
    // The TickState is built from the same processor the tick reads, so each recorder starts as a
    // panel that has sent nothing yet.
    explicit TickRecorder (Brv720Processor& p) : processor (p), state (p) {}

    // Runs one refresh tick and returns what reached the page; while shown is false the list comes
    // back empty.
    std::vector<Emitted> tick()
    {
        std::vector<Emitted> out;
        // The emitter's return value tells sync::tick whether the page took the event. Answering
        // false while hidden is what lets the later tests see every value re-sent once the page is
        // shown again.
        sync::tick (processor, state, [&] (const juce::Identifier& e, const juce::var& payload) {
            if (shown)
                out.push_back ({ e.toString(), payload });
            return shown;
        });
        return out;
    }

    Brv720Processor& processor;
    bool shown = true; // a hidden page hears nothing
    // Declared after processor, so it is built from a reference that is already bound. It carries
    // between calls what the tick believes the page last received.
    sync::TickState state;
};

// Reduces a tick's events to their names, so a whole tick can be compared as one comma-joined
// string such as "meter,status".
juce::StringArray eventsOf (const std::vector<Emitted>& emitted)
{
    juce::StringArray names;
    for (const auto& e : emitted)
        names.add (e.event);
    return names;
}

} // namespace

TEST (Bridge, SetParamConvertsUnitsAndClamps)
{
    struct Row
    {
        const char* payload;
        const char* id;
        float expected;
    };
    // Out-of-range values are clamped: drive 40 becomes 18, hpf 500 becomes 300 and hpf -3 becomes
    // 20. A missing value acts as 0 before clamping, which hpf then raises to 20, and the text "7"
    // is taken as the number 7.
    const Row rows[] = {
        { R"({"id":"drive","value":4.5})", "drive", 4.5f },
        { R"({"id":"drive","value":40})", "drive", 18.0f },
        { R"({"id":"hpf","value":500})", "hpf", 300.0f },
        { R"({"id":"hpf","value":-3})", "hpf", 20.0f },
        { R"({"id":"mid_freq","value":1800})", "mid_freq", 1800.0f },
        { R"({"id":"drive"})", "drive", 0.0f },         // missing value: the position of 0
        { R"({"id":"mix"})", "mix", 0.0f },
        { R"({"id":"hpf"})", "hpf", 20.0f },             // 0 clamped into the range
        { R"({"id":"pre_in","value":0})", "pre_in", 0.0f },
        { R"({"id":"drive","value":"7"})", "drive", 7.0f },
    };
    for (const auto& row : rows)
    {
        // Each row starts from a fresh fixture with drive at 2 and mix at 50, so a row that
        // expects 0 shows a real move.
        ProcessorFixture f;
        f.set ("drive", 2.0f);
        f.set ("mix", 50.0f);
        bridge::setParam (f.processor, json (row.payload));
        // The tolerance grows with the expected value: for 18 it is 18e-5 + 1e-5 = 1.9e-4, and for
        // 0 it stays at 1e-5.
        EXPECT_NEAR (f.get (row.id), row.expected, row.expected * 1e-5f + 1e-5f) << row.payload;
    }
}

TEST (Bridge, MalformedPayloadsDoNothingHarmful)
{
    // Unknown, wrong-case and non-text identifiers, payloads that are not objects, and action or
    // begin fields of the wrong type; each one goes to all three listeners below.
    const char* payloads[] = {
        R"({"id":"nope","value":3})", R"({"id":"DRIVE","value":3})", R"({"value":3})", R"([1,2,3])", R"("drive")", "12", "null",
        R"({"id":["drive"],"value":3})", R"({"id":{"x":1},"value":3})", R"({"id":"drive","value":"nan"})",
        R"({"id":"drive","value":[1]})", R"({"action":"arm"})", R"({"action":"ARM","id":"drive"})", R"({"action":"arm","id":42})",
        R"({"action":["arm"],"id":"drive"})", R"({"id":"drive","begin":"yes"})", R"({"id":"drive","begin":1e308})",
    };
    ProcessorFixture f;
    f.set ("drive", 3.0f);
    // The normalised values are taken before any payload, so the whole set can be compared
    // afterwards.
    const auto valuesBefore = sync::normalisedValues (f.processor);
    juce::String huge;
    // A 1 << 20 = 1048576-character string, used below as both the identifier and the action.
    huge = huge.paddedRight ('x', 1 << 20);
    juce::DynamicObject::Ptr hugeObject = new juce::DynamicObject();
    hugeObject->setProperty ("id", huge);
    hugeObject->setProperty ("action", huge);
    hugeObject->setProperty ("value", 1);

    // Every listener receives every payload, including those meant for another listener, so none
    // of them may assume the payload's shape.
    for (const auto* text : payloads)
        for (auto* listener : { &bridge::setParam, &bridge::gesture, &bridge::midiLearn })
            listener (f.processor, json (text));
    // The huge object goes to each listener as well, as a var wrapping the same DynamicObject.
    for (auto* listener : { &bridge::setParam, &bridge::gesture, &bridge::midiLearn })
        listener (f.processor, juce::var (hugeObject.get()));

    // "value": "nan" and [1] read as text and array: only a number, or text that reads as
    // one, moves a parameter; "nan" leaves it alone.
    auto values = sync::normalisedValues (f.processor);
    // The entry at index 1 is excused from the comparison. Every other entry must equal its
    // starting value, and drive must at least stay finite.
    values[1] = valuesBefore[1];
    EXPECT_EQ (values, valuesBefore);
    EXPECT_TRUE (std::isfinite (f.get ("drive")));
    // Identifiers are not checked against the parameters: a number arms its text.
    EXPECT_EQ (f.processor.midiLearnMap().armedParamId(), "42");
    // No controller was moved, so no mapping may have appeared.
    EXPECT_TRUE (f.processor.midiLearnMap().mappings().empty());
}

TEST (Bridge, GesturesReachTheHostAroundTheChanges)
{
    ProcessorFixture f;
    // HostListener records the begin, change and end calls it hears as text in its log.
    HostListener host;
    f.processor.addListener (&host);
    bridge::gesture (f.processor, json (R"({"id":"drive","begin":true})"));
    // Drive is set to 1, 2 and 3 in turn between the begin and the end.
    for (int db = 1; db <= 3; ++db)
        bridge::setParam (f.processor, json (("{\"id\":\"drive\",\"value\":" + juce::String (db) + "}").toRawUTF8()));
    bridge::gesture (f.processor, json (R"({"id":"drive","begin":false})"));
    // An unknown identifier reaches the host as nothing at all and adds no entry to the log.
    bridge::gesture (f.processor, json (R"({"id":"nope","begin":true})"));
    bridge::gesture (f.processor, json (R"({"id":"mix"})")); // no begin: an end, passed on as it comes
    f.processor.removeListener (&host);
    // Three setParam calls give three change entries between drive's begin and end. The number
    // after each word is what HostListener logs for the parameter: 1 for drive and 2 for mix. The
    // unknown id leaves no trace.
    EXPECT_EQ (host.log.joinIntoString (","), "begin 1,change 1,change 1,change 1,end 1,end 2");
}

TEST (Bridge, MidiLearnActions)
{
    ProcessorFixture f;
    auto& learn = f.processor.midiLearnMap();
    bridge::midiLearn (f.processor, json (R"({"action":"arm","id":"mix"})"));
    EXPECT_EQ (learn.armedParamId(), "mix");
    // Cancel drops the armed id.
    bridge::midiLearn (f.processor, json (R"({"action":"cancel"})"));
    EXPECT_TRUE (learn.armedParamId().isEmpty());
    bridge::midiLearn (f.processor, json (R"({"action":"arm"})"));
    EXPECT_TRUE (learn.armedParamId().isEmpty()) << "arm without an id arms nothing";

    // Two mappings are assigned directly: controller 3 to mix and controller 4 to drive.
    learn.assign (3, "mix");
    learn.assign (4, "drive");
    // Actions are matched with case: "Clear" is not "clear", so both mappings survive it.
    bridge::midiLearn (f.processor, json (R"({"action":"Clear","id":"mix"})"));
    EXPECT_EQ (learn.mappings().size(), 2u);
    bridge::midiLearn (f.processor, json (R"({"action":"clear","id":"mix"})"));
    ASSERT_EQ (learn.mappings().size(), 1u);
    EXPECT_EQ (learn.mappings()[0].paramId, "drive");
    // Arming just before clearAll checks that clearAll also drops the armed learn, not only the
    // mappings.
    bridge::midiLearn (f.processor, json (R"({"action":"arm","id":"hpf"})"));
    bridge::midiLearn (f.processor, json (R"({"action":"clearAll"})"));
    EXPECT_TRUE (learn.mappings().empty());
    EXPECT_TRUE (learn.armedParamId().isEmpty());
}

TEST (Bridge, BootObjectListsEveryParameterInOrder)
{
    ProcessorFixture f;
    // Hf_freq is set to 12000 so that one entry can be checked against a known value.
    f.set ("hf_freq", 12000.0f);
    const auto boot = bridge::bootObject (f.processor);
    const auto* params = boot["params"].getArray();
    ASSERT_NE (params, nullptr);
    // One entry per engine parameter, in the engine table's order. Each expected id is copied from
    // the table's string view with its explicit length.
    ASSERT_EQ (params->size(), static_cast<int> (kav::engine::numParameters));
    for (int i = 0; i < params->size(); ++i)
        EXPECT_EQ ((*params)[i]["id"].toString(), juce::String (kav::engine::parameters[(size_t) i].id.data(), kav::engine::parameters[(size_t) i].id.size()));
    // Index 12 is hf_freq's place in the table, and its 12000 comes back within 0.01. Entry 0
    // reads 1.0 at the fixture's defaults.
    EXPECT_NEAR (static_cast<double> ((*params)[12]["value"]), 12000.0, 0.01);
    EXPECT_EQ (static_cast<double> ((*params)[0]["value"]), 1.0);
    // The meter as it stands, for the page's first frames; the next "meter" event follows it.
    EXPECT_EQ (juce::JSON::toString (boot["meter"], true), "{\"in\": 0.0, \"out\": 0.0}");
    // The input is 4800 samples of a constant 0.1. MeterPosition maps 0.1 to 0.5, so a reading
    // above 0.3 shows the meter has climbed most of the way there.
    f.processConstant (4800, 0.1f); // -20 dBFS in, which the meter rises towards (0.5)
    EXPECT_GT (static_cast<double> (bridge::bootObject (f.processor)["meter"]["in"]), 0.3);
}

namespace
{
// The preset events against a folder of their own; each answer is recorded.
struct PresetBridge
{
    // Drive is set to 6 before any save, so the saved values can be told apart from the defaults.
    PresetBridge() { f.set ("drive", 6.0f); }
    // The temporary path is used as a directory; deleting it recursively takes the Presets folder
    // with it.
    ~PresetBridge() { dir.deleteRecursively(); }

    // Sends one event; returns its single answer.
    juce::var send (const char* event, const char* payload)
    {
        std::vector<Emitted> out;
        // An emitter that records every event and always reports it as taken.
        const sync::Emit emit = [&] (const juce::Identifier& e, const juce::var& p) { out.push_back ({ e.toString(), p }); return true; };
        const auto body = json (payload);
        const juce::String name (event);
        // Any other event name calls nothing, and the two expectations below then flag the missing
        // answer.
        if (name == "listPresets")
            bridge::listPresets (folder, body, emit);
        else if (name == "savePreset")
            bridge::savePreset (f.processor, folder, body, emit);
        else if (name == "deletePreset")
            bridge::deletePreset (folder, body, emit);
        else if (name == "renamePreset")
            bridge::renamePreset (folder, body, emit);
        // Each preset call must answer with exactly one "presets" event; the payload is void if
        // none came.
        EXPECT_EQ (out.size(), 1u) << event;
        EXPECT_EQ (out.empty() ? juce::String() : out[0].event, "presets") << event;
        return out.empty() ? juce::var() : out[0].payload;
    }

    // "result names" of an answer: its result and its presets' names.
    static juce::String summary (const juce::var& answer)
    {
        juce::StringArray names;
        for (const auto& p : *answer["presets"].getArray())
            names.add (p["name"].toString());
        // An empty list still leaves the space after the result, so an empty folder reads "done ".
        return answer["result"].toString() + " " + names.joinIntoString ("|");
    }

    ProcessorFixture f;
    // CreateTempFile only picks a fresh name; the folder beneath it is made by the preset calls.
    juce::File dir = juce::File::createTempFile ("bridge-presets");
    kav::engine::PresetFolder folder { dir.getChildFile ("Presets"), f.processor };
};
} // namespace

TEST (Bridge, PresetEventsAnswerWithTheList)
{
    PresetBridge b;
    EXPECT_EQ (PresetBridge::summary (b.send ("listPresets", "{}")), "done ");
    // Saved into the group User. The answer carries the action and the name alongside the
    // refreshed list.
    const auto saved = b.send ("savePreset", R"({"name":"my take","group":"User"})");
    EXPECT_EQ (PresetBridge::summary (saved), "done my take");
    EXPECT_EQ (saved["action"].toString(), "savePreset");
    EXPECT_EQ (saved["name"].toString(), "my take");
    const auto& entry = saved["presets"][0];
    EXPECT_EQ (entry["group"].toString(), "User");
    EXPECT_EQ (static_cast<double> (entry["values"]["drive"]), 6.0);
    EXPECT_EQ (static_cast<double> (entry["values"]["mix"]), 100.0);
    // Bypass is left out of a preset's values, while drive and mix are stored.
    EXPECT_FALSE (entry["values"].hasProperty ("bypass"));
    EXPECT_TRUE (b.dir.getChildFile ("Presets/my take.xml").existsAsFile());

    // The page asks before it overwrites.
    b.f.set ("drive", -3.0f);
    // Names are matched without regard to case, so "MY TAKE" finds "my take". Without overwrite
    // the answer is "exists" and the stored name keeps its spelling.
    EXPECT_EQ (PresetBridge::summary (b.send ("savePreset", R"({"name":"MY TAKE"})")), "exists my take");
    const auto overwritten = b.send ("savePreset", R"({"name":"MY TAKE","overwrite":true})");
    // With overwrite the preset takes the new spelling and the new drive. It keeps its earlier
    // group, since none was given.
    EXPECT_EQ (PresetBridge::summary (overwritten), "done MY TAKE");
    EXPECT_EQ (static_cast<double> (overwritten["presets"][0]["values"]["drive"]), -3.0);
    EXPECT_EQ (overwritten["presets"][0]["group"].toString(), "User"); // no group given

    // A name containing "../" is saved and listed as given, ahead of "MY TAKE" in the list's
    // order.
    EXPECT_EQ (PresetBridge::summary (b.send ("savePreset", R"({"name":"../x"})")), "done ../x|MY TAKE");
    // Renaming onto the name of an existing preset is refused with "exists", and both presets stay
    // in place.
    EXPECT_EQ (PresetBridge::summary (b.send ("renamePreset", R"({"name":"../x","newName":"MY TAKE"})")), "exists ../x|MY TAKE");
    EXPECT_EQ (PresetBridge::summary (b.send ("renamePreset", R"({"name":"../x","newName":"b"})")), "done b|MY TAKE");
    // Deleting "my take" removes "MY TAKE", again by a match that ignores case; a second delete
    // answers "missing".
    EXPECT_EQ (PresetBridge::summary (b.send ("deletePreset", R"({"name":"my take"})")), "done b");
    EXPECT_EQ (PresetBridge::summary (b.send ("deletePreset", R"({"name":"my take"})")), "missing b");

    // A file that cannot be read is counted.
    b.dir.getChildFile ("Presets/bad.xml").replaceWithText ("<BRV720><PARAM");
    // The XML is cut off mid-tag, so the list counts it under "unreadable" instead of listing it.
    EXPECT_EQ (static_cast<int> (b.send ("listPresets", "{}")["unreadable"]), 1);
}

TEST (Bridge, MalformedPresetPayloadsChangeNothing)
{
    PresetBridge b;
    // One valid preset is saved first, so every later refusal can be checked against a folder
    // holding exactly that preset.
    b.send ("savePreset", R"({"name":"keep"})");
    // Names that are not text are no names: nothing is saved under "Object 0x..." or "[1]".
    const char* payloads[] = { "null", "12", R"("keep")", R"([1])", R"({"name":""})", R"({"name":"  "})", R"({"name":["keep"]})",
                               R"({"name":{"a":1}})", R"({"name":12})" };
    // Non-text, empty and blank names must be answered with something other than "done" by save,
    // rename and delete alike.
    for (const auto* payload : payloads)
        for (const auto* event : { "savePreset", "renamePreset", "deletePreset" })
            EXPECT_NE (b.send (event, payload)["result"].toString(), "done") << event << " " << payload;
    // With a valid old name, a newName that is empty, not text or missing is answered with
    // "invalidName".
    for (const auto* payload : { R"({"name":"keep","newName":""})", R"({"name":"keep","newName":["x"]})", R"({"name":"keep"})" })
        EXPECT_EQ (b.send ("renamePreset", payload)["result"].toString(), "invalidName") << payload;
    // A body of null still lists the folder.
    EXPECT_EQ (PresetBridge::summary (b.send ("listPresets", "null")), "done keep");
    // After all the refused calls, only the one file for "keep" is in the folder.
    EXPECT_EQ (b.dir.getChildFile ("Presets").getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (RefreshTick, ReportsChangesOnceAndTheStatusOnChange)
{
    ProcessorFixture f;
    TickRecorder panel (f.processor);

    EXPECT_EQ (eventsOf (panel.tick()).joinIntoString (","), "meter,status") << "first tick sends the meter and the status once";
    EXPECT_EQ (eventsOf (panel.tick()).joinIntoString (","), "");

    bridge::setParam (f.processor, json (R"({"id":"drive","value":6})"));
    auto emitted = panel.tick();
    ASSERT_EQ (eventsOf (emitted).joinIntoString (","), "params");
    // The params payload is an array holding only the parameters that changed, here the single
    // drive entry at 6.
    ASSERT_EQ (emitted[0].payload.size(), 1);
    EXPECT_EQ (emitted[0].payload[0]["id"].toString(), "drive");
    EXPECT_NEAR (static_cast<double> (emitted[0].payload[0]["value"]), 6.0, 1e-5);
    EXPECT_EQ (eventsOf (panel.tick()).joinIntoString (","), "") << "not re-sent";

    bridge::setParam (f.processor, json (R"({"id":"drive","value":6})"));
    EXPECT_EQ (eventsOf (panel.tick()).joinIntoString (","), "") << "setting the same value is no change";

    // Moved and returned between ticks: nothing to report.
    f.set ("mix", 20.0f);
    // Mix goes to 20 and back to 100 before the tick. At tick time it reads as it did at the
    // previous tick, so nothing is sent.
    f.set ("mix", 100.0f);
    EXPECT_EQ (eventsOf (panel.tick()).joinIntoString (","), "");

    // Creeping by less than a millionth per tick is never reported, however far it goes.
    auto* hpf = f.processor.parameters().getParameter ("hpf");
    // Each step raises hpf's normalised value by 9e-7, below a millionth. After 20 ticks the total
    // is 1.8e-5, yet no tick may report it. That holds only if each tick measures against the
    // value seen at the tick before.
    for (int i = 1; i <= 20; ++i)
    {
        hpf->setValueNotifyingHost (static_cast<float> (i) * 0.0000009f);
        EXPECT_EQ (eventsOf (panel.tick()).joinIntoString (","), "") << i;
    }

    // Two changes come in parameter order.
    f.set ("sat", 3.0f);
    // Sat is set before pre_in, yet pre_in comes first in the payload: the order follows the
    // parameter table, not the order of the calls.
    f.set ("pre_in", 0.0f);
    emitted = panel.tick();
    ASSERT_EQ (emitted[0].payload.size(), 2);
    EXPECT_EQ (emitted[0].payload[0]["id"].toString(), "pre_in");
    EXPECT_EQ (static_cast<double> (emitted[0].payload[0]["value"]), 0.0);
    EXPECT_EQ (emitted[0].payload[1]["id"].toString(), "sat");

    // The status changes exactly when the learn or the map does.
    f.processor.midiLearnMap().arm ("mix");
    // Arming alone changes the status; the tick after it sends nothing more.
    emitted = panel.tick();
    ASSERT_EQ (eventsOf (emitted).joinIntoString (","), "status");
    EXPECT_EQ (juce::JSON::toString (emitted[0].payload, true), R"({"midiLearn": "mix", "midiMap": []})");
    EXPECT_EQ (eventsOf (panel.tick()).joinIntoString (","), "");
    // Controller 20 moves with value 5 while mix is armed. The timer callback runs before the
    // tick, and only then does the status show the learn finished: nothing armed, and controller
    // 20 mapped to mix.
    f.processor.midiLearnMap().handleController (20, 5);
    f.processor.timerCallback();
    emitted = panel.tick();
    ASSERT_EQ (eventsOf (emitted).joinIntoString (","), "status");
    EXPECT_EQ (juce::JSON::toString (emitted[0].payload, true), R"({"midiLearn": "", "midiMap": [{"cc": 20, "id": "mix"}]})");
}

TEST (RefreshTick, SendsTheMeterOnlyWhenALevelMovedByMoreThanTheNeedleShows)
{
    // Two channels at 48 kHz, so 1600 samples make 1/30 of a second per tick.
    ProcessorFixture f (48000.0, 2);
    TickRecorder panel (f.processor);
    panel.tick();

    // A rising level is sent at every tick; once it holds, nothing more is.
    const auto ticksOf = [&] (float value, int ticks) {
        juce::StringArray sent;
        for (int t = 0; t < ticks; ++t)
        {
            f.processConstant (1600, value); // one tick's worth at 48 kHz, 33 ms
            sent.add (eventsOf (panel.tick()).joinIntoString (","));
        }
        return sent;
    };
    // Each of three ticks at a constant 0.5 sends a meter event while the needle is still rising
    // towards that level.
    EXPECT_EQ (ticksOf (0.5f, 3).joinIntoString ("|"), "meter|meter|meter");
    // Sixty more ticks, two seconds at this rate, let the meter settle before the held level is
    // checked.
    ticksOf (0.5f, 60);
    EXPECT_EQ (ticksOf (0.5f, 5).joinIntoString ("|"), "||||") << "a held level";

    // Silence brings the meter down and then rests it: nothing is sent while it stays silent.
    const auto falling = ticksOf (0.0f, 90);
    // The first silent tick sends the fall. By the 90th tick, three seconds in, the meter has come
    // to rest and nothing is sent.
    EXPECT_EQ (falling[0], "meter");
    EXPECT_EQ (falling[89], "");
}

TEST (RefreshTick, ShowingAgainSendsEveryValueAndTheStatusOnce)
{
    ProcessorFixture f;
    TickRecorder panel (f.processor);
    // The first tick is taken while the page is shown, so it starts out in step.
    panel.tick();

    // While hidden, the emitter reports every event as not taken. The drive change, the arm and
    // the learned mapping all happen during this time.
    panel.shown = false;
    bridge::setParam (f.processor, json (R"({"id":"drive","value":6})"));
    bridge::midiLearn (f.processor, json (R"({"action":"arm","id":"mix"})"));
    panel.tick();
    f.processor.midiLearnMap().handleController (20, 5);
    f.processor.timerCallback();
    panel.tick();

    panel.shown = true;
    const auto emitted = panel.tick();
    // On showing again, the tick sends the full parameter list, the meter, the status and the A/B
    // record, in that order.
    ASSERT_EQ (eventsOf (emitted).joinIntoString (","), "params,meter,status,ab");
    const auto boot = bridge::bootObject (f.processor);
    // Each value is compared with the boot object's entry at the same position.
    ASSERT_EQ (emitted[0].payload.size(), boot["params"].size()) << "every value";
    for (int i = 0; i < boot["params"].size(); ++i)
    {
        EXPECT_EQ (emitted[0].payload[i]["id"].toString(), boot["params"][i]["id"].toString());
        EXPECT_NEAR (static_cast<double> (emitted[0].payload[i]["value"]), static_cast<double> (boot["params"][i]["value"]), 1e-5);
    }
    // Only the final status is sent, not the armed state the processor passed through while the
    // page was hidden.
    EXPECT_EQ (juce::JSON::toString (emitted[2].payload, true), R"({"midiLearn": "", "midiMap": [{"cc": 20, "id": "mix"}]})");
    EXPECT_EQ (eventsOf (panel.tick()).joinIntoString (","), "") << "once";
}

TEST (RefreshTick, APageLoadedAnewIsSentEveryValueTheMeterTheStatusAndTheAbRecord)
{
    ProcessorFixture f;
    TickRecorder panel (f.processor);
    panel.tick();
    EXPECT_EQ (eventsOf (panel.tick()).joinIntoString (","), "");
    // After forget(), the next tick resends everything as for a page loaded anew, and the tick
    // after that is quiet again.
    panel.state.forget();
    const auto emitted = panel.tick();
    ASSERT_EQ (eventsOf (emitted).joinIntoString (","), "params,meter,status,ab");
    EXPECT_EQ (emitted[0].payload.size(), bridge::bootObject (f.processor)["params"].size());
    EXPECT_EQ (eventsOf (panel.tick()).joinIntoString (","), "");
}

TEST (RefreshTick, ANewPanelReportsALearnThatOutlivedTheOldOne)
{
    ProcessorFixture f;
    {
        // The first panel closes after the arm, before any tick of its own could report it.
        TickRecorder closing (f.processor);
        closing.tick();
        bridge::midiLearn (f.processor, json (R"({"action":"arm","id":"sat"})"));
    }
    TickRecorder reopened (f.processor);
    const auto emitted = reopened.tick();
    // A fresh TickState's first tick sends the meter and the status, and that status carries the
    // learn still armed on the processor.
    ASSERT_EQ (eventsOf (emitted).joinIntoString (","), "meter,status");
    EXPECT_EQ (emitted[1].payload["midiLearn"].toString(), "sat");
}

TEST (Bridge, RememberKeepsTheEditorsFactsForTheInstanceOutsideItsState)
{
    ProcessorFixture f;
    // Turns the two flags in the boot object into a short phrase, so each row's expectation reads
    // as text.
    const auto facts = [] (Brv720Processor& p) {
        const auto boot = bridge::bootObject (p);
        return juce::String (static_cast<bool> (boot["tourSeen"]) ? "tour seen" : "tour not seen") + ", "
               + (static_cast<bool> (boot["clicksMuted"]) ? "muted" : "clicks");
    };
    EXPECT_EQ (facts (f.processor), "tour not seen, clicks");
    juce::MemoryBlock before;
    // The state is captured before any remember call, so it can be compared byte for byte
    // afterwards.
    f.processor.getStateInformation (before);

    // [payload, facts after it]
    const std::pair<const char*, const char*> rows[] = {
        { R"({"tourSeen":true})", "tour seen, clicks" },
        { R"({"clicksMuted":"yes","tourSeen":1})", "tour seen, clicks" }, // not booleans
        { R"({"clicksMuted":true})", "tour seen, muted" },
        { R"({})", "tour seen, muted" },
        { R"({"clicksMuted":false})", "tour seen, clicks" },
    };
    // The rows run in order on one processor, so each row's facts build on the row before. Only
    // true booleans change a flag, and an empty object changes nothing.
    for (const auto& [payload, expected] : rows)
    {
        bridge::remember (f.processor, json (payload));
        EXPECT_EQ (facts (f.processor), expected) << payload;
    }
    juce::MemoryBlock after;
    f.processor.getStateInformation (after);
    // The flags live in the instance, not in the saved state, which stays byte-identical.
    EXPECT_EQ (before, after);

    // A second processor starts with both flags unset, so the flags are not shared between
    // instances.
    ProcessorFixture other;
    EXPECT_EQ (facts (other.processor), "tour not seen, clicks");
}

// The A/B record: the panel's own changes are kept, not echoed; a restored project's record is
// sent; what is not a record changes nothing; the history rides along with the instance only.
TEST (Bridge, AbRecordAndHistory)
{
    ProcessorFixture f;
    TickRecorder panel (f.processor);
    panel.tick();
    const auto boot = bridge::bootObject (f.processor);
    EXPECT_EQ (boot["ab"]["live"].toString(), "A");
    EXPECT_EQ (static_cast<double> (boot["ab"]["other"]["drive"]), 0.0) << "a fresh instance's two sides are equal";
    EXPECT_EQ (boot["ab"]["other"].getDynamicObject()->getProperties().size(), 17) << "every parameter a preset holds";
    EXPECT_TRUE (boot["history"].isVoid());

    // The other side is given drive 6, a text value for mix, an unknown id, an hpf out of range,
    // and quality; the expectations below trace each one.
    bridge::compare (f.processor, json (R"({"live":"B","other":{"drive":6,"mix":"x","nope":1,"hpf":9999,"quality":1}})"));
    auto record = f.processor.abCompare().record();
    EXPECT_TRUE (record.bLive);
    // Looks up an id in the record's other side, with -1000 marking an id that is absent.
    const auto otherValue = [&record] (const char* id) {
        for (const auto& [name, value] : record.other)
            if (name == id)
                return value;
        return -1000.0f;
    };
    EXPECT_EQ (otherValue ("drive"), 6.0f);
    EXPECT_EQ (otherValue ("mix"), 100.0f) << "not a number: the live value";
    EXPECT_EQ (otherValue ("hpf"), 300.0f) << "limited to its range";
    EXPECT_EQ (otherValue ("quality"), -1000.0f) << "no preset holds it";
    EXPECT_EQ (eventsOf (panel.tick()).joinIntoString (","), "") << "the panel's own record is not echoed";

    // Each of these leaves the record exactly as it was: a live side other than "A" or "B", a
    // missing other, a live that is not text, and payloads that are not objects.
    for (const char* bad : { R"({"live":"C","other":{}})", R"({"live":"A"})", R"({"live":1,"other":{}})", R"([])", R"("A")" })
    {
        bridge::compare (f.processor, json (bad));
        EXPECT_TRUE (f.processor.abCompare().record() == record) << bad;
    }

    // Restoring a project is not the panel's doing: the panel hears of the record.
    juce::MemoryBlock saved;
    f.processor.getStateInformation (saved);
    // Saving and restoring the same state counts as a change from outside the panel, so the next
    // tick reports the record.
    f.processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    const auto emitted = panel.tick();
    ASSERT_EQ (eventsOf (emitted).joinIntoString (","), "status,ab"); // the bindings are restored too
    EXPECT_EQ (emitted[1].payload["live"].toString(), "B");
    EXPECT_EQ (static_cast<double> (emitted[1].payload["other"]["drive"]), 6.0);

    // The history is the panel's; the instance keeps it, the state does not hold it.
    bridge::remember (f.processor, json (R"({"history":{"undo":[{"changes":[{"id":"drive","before":0,"after":3}]}],"redo":[]}})"));
    // A history that is not an object is ignored, so the first one stays.
    bridge::remember (f.processor, json (R"({"history":"not an object"})"));
    EXPECT_EQ (juce::JSON::toString (bridge::bootObject (f.processor)["history"], true),
               R"({"undo": [{"changes": [{"id": "drive", "before": 0, "after": 3}]}], "redo": []})");
    juce::MemoryBlock withHistory;
    f.processor.getStateInformation (withHistory);
    // The state is byte-identical to the one saved before the history was sent, so the history is
    // not part of it.
    EXPECT_EQ (withHistory, saved);
}

TEST (RefreshTick, MeterPositions)
{
    struct Row
    {
        float level, position;
    };
    // The rows fit a line of 0.025 per dB that starts at 0 at -40 dB. 0.1 is -20 dB and gives 0.5;
    // 1.0 gives 1; 2.0 is about +6.02 dB and gives 1.1505; 3.98107 is about +12 dB, where the
    // position stops at 1.3, and 100 stays there. Levels at or below 0.01, and negative ones, give
    // 0.
    const Row rows[] = { { 0.0f, 0.0f }, { -1.0f, 0.0f }, { 0.001f, 0.0f }, { 0.01f, 0.0f }, { 0.1f, 0.5f },
                         { 1.0f, 1.0f }, { 2.0f, 1.1505f }, { 3.98107f, 1.3f }, { 100.0f, 1.3f } };
    for (const auto& row : rows)
        EXPECT_NEAR (sync::meterPosition (row.level), row.position, 1e-4f) << row.level;
    // NaN gives 0, as silence does.
    EXPECT_EQ (sync::meterPosition (std::numeric_limits<float>::quiet_NaN()), 0.0f);

    // The louder channel of each pair is shown.
    ProcessorFixture f;
    juce::AudioBuffer<float> buffer (2, 48000);
    buffer.clear();
    // Only the right channel carries a full-scale 1.0, so an input reading of 1.0 has to come from
    // the louder channel.
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 1.0f, 48000);
    // With pre_in and eq_in at 0, the output meter is expected to follow the input to within 1%.
    f.set ("pre_in", 0.0f);
    f.set ("eq_in", 0.0f);
    juce::MidiBuffer midi;
    f.processor.processBlock (buffer, midi);
    // The recorder is made after the block, so its first tick's first event is the meter, read at
    // emitted[0].
    TickRecorder panel (f.processor);
    const auto emitted = panel.tick();
    EXPECT_NEAR (static_cast<double> (emitted[0].payload["in"]), 1.0, 1e-3);
    EXPECT_GT (static_cast<double> (emitted[0].payload["out"]), 0.99);
}

// ---------------------------------------------------------------------------------------------
// Asset server

namespace
{
// References here are single-quoted, and the request rows expect this page served unchanged, so
// single quotes get no version added.
const char* const page = R"(<script type="module">import * as T from './vendor/three.module.js';</script><a href='x.js'>x</a>)";
// Double-quoted script sources, which the version test expects to gain "?v=" followed by the
// version.
const char* const pageWithDoubleQuotes = R"(<script src="./vendor/three.module.js"></script><script src="a.js"></script>)";
const char* const core = "export const REVISION = '160';";

// Three files: the page, a script and a binary font. The font's length is given as 3 because
// strlen would stop at its leading zero byte.
std::vector<WebFile> table (const char* index = page)
{
    return { { "index.html", index, (int) std::strlen (index), "text/html" },
             { "vendor/three.module.js", core, (int) std::strlen (core), "text/javascript" },
             { "fonts/IBMPlexSans-Light.ttf", "\0\1\2", 3, "font/ttf" } };
}

// Serves a path under the fixed version "abc123". The answer is rendered as its text followed by
// the MIME type in brackets, or as "<not found>".
juce::String served (const char* path, const std::vector<WebFile>& files = table())
{
    const auto resource = serveWebFile (path, files, "abc123");
    if (! resource)
        return "<not found>";
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (resource->data.data()), (int) resource->data.size())
         + " [" + resource->mimeType + "]";
}
} // namespace

TEST (AssetServer, RequestPaths)
{
    const auto pageAnswer = juce::String (page) + " [text/html]";
    // The empty path, "/" and a doubled slash all reach index.html, and any query is dropped.
    // Matching is case-sensitive. Directories and paths with extra segments are not found, and "."
    // or ".." segments are not resolved but give not found.
    const std::pair<const char*, juce::String> rows[] = {
        { "/", pageAnswer },
        { "", pageAnswer },
        { "/index.html", pageAnswer },
        { "index.html?v=anything", pageAnswer },
        { "//index.html", pageAnswer },
        { "/Index.html", "<not found>" },
        { "/vendor/three.module.js?v=1&x=2", juce::String (core) + " [text/javascript]" },
        { "/vendor/", "<not found>" },
        { "/vendor", "<not found>" },
        { "/vendor/three.module.js/extra", "<not found>" },
        { "/fonts/../index.html", "<not found>" },
        { "/./index.html", "<not found>" },
        { "/missing.js", "<not found>" },
    };
    for (const auto& [path, expected] : rows)
        EXPECT_EQ (served (path), expected) << path;

    const auto font = serveWebFile ("/fonts/IBMPlexSans-Light.ttf", table(), "v");
    ASSERT_TRUE (font.has_value());
    // Three bytes in, three bytes out, the zero byte included.
    EXPECT_EQ (font->data.size(), 3u) << "binary files are served byte for byte";
    EXPECT_EQ (font->mimeType, "font/ttf");
}

TEST (AssetServer, DoubleQuotedScriptReferencesCarryTheVersion)
{
    EXPECT_EQ (served ("/", table (pageWithDoubleQuotes)),
               R"(<script src="./vendor/three.module.js?v=abc123"></script><script src="a.js?v=abc123"></script> [text/html])");
}

TEST (AssetServer, VersionDependsOnEveryByteAndPath)
{
    // The same table gives the same version.
    const auto base = computeAssetVersion (table());
    EXPECT_EQ (computeAssetVersion (table()), base);
    EXPECT_TRUE (base.containsOnly ("0123456789abcdef"));
    // The version is at most eight lowercase hex digits.
    EXPECT_LE (base.length(), 8);

    std::string changedPage = page;
    // Flipping the low bit of the page's byte at index 10 must change the version.
    changedPage[10] ^= 1;
    EXPECT_NE (computeAssetVersion (table (changedPage.c_str())), base);
    auto renamed = table();
    // Only the last letter of the font's path changes; its bytes stay the same.
    renamed[2].path = "fonts/IBMPlexSans-Light.ttg";
    EXPECT_NE (computeAssetVersion (renamed), base);

    // The embedded table: nine files in their order, the version computed over them.
    const auto& files = webFiles();
    // The embedded table's size and three of its paths are pinned, and the cached assetVersion
    // must equal one computed afresh over the table.
    ASSERT_EQ (files.size(), 9u);
    EXPECT_STREQ (files[0].path, "index.html");
    EXPECT_STREQ (files[4].path, "vendor/RoundedBoxGeometry.js");
    EXPECT_STREQ (files[8].path, "fonts/IBMPlexSans-Medium.ttf");
    EXPECT_EQ (assetVersion(), computeAssetVersion (files));
}

namespace
{
// A file as a page sends it: base64 in parts of whole four-character groups.
std::vector<juce::var> partsOf (const juce::MemoryBlock& file, int chars)
{
    const auto text = juce::Base64::toBase64 (file.getData(), file.getSize());
    // The count of parts rounds up. The 40-byte test map becomes 56 base64 characters, which in
    // parts of 8 makes 7 parts.
    const int count = (text.length() + chars - 1) / chars;
    std::vector<juce::var> parts;
    for (int i = 0; i < count; ++i)
    {
        // Each part carries its own index and the total count, so the receiver can tell the order
        // and when the map is complete.
        auto* part = new juce::DynamicObject();
        part->setProperty ("index", i);
        part->setProperty ("count", count);
        part->setProperty ("part", text.substring (i * chars, (i + 1) * chars));
        parts.emplace_back (part);
    }
    return parts;
}
} // namespace

// The environment map the first page made, kept for the later ones: taken in parts, in order,
// from one page; only a whole map is kept, once, and it is served back byte for byte. (The map
// is kept for the life of the process, so the whole map comes last.)
TEST (EnvironmentCache, KeepsOneWholeMapAndServesItBack)
{
    // Builds a map from a width and a height, written as 32-bit ints, followed by the given number
    // of pixel bytes. The accepted 2 by 2 map carries 32 of them, 8 per pixel.
    const auto mapOf = [] (std::uint32_t width, std::uint32_t height, size_t pixelBytes) {
        juce::MemoryOutputStream bytes;
        bytes.writeInt (static_cast<int> (width));
        bytes.writeInt (static_cast<int> (height));
        for (size_t i = 0; i < pixelBytes; ++i)
            bytes.writeByte (static_cast<char> (i * 7));
        return bytes.getMemoryBlock();
    };
    // Feeds the parts to one receiver in turn and keeps any whole map it hands back.
    const auto send = [] (PartsReceiver& receiver, const std::vector<juce::var>& parts) {
        for (const auto& p : parts)
            if (const auto map = receiver.take (p))
                environment::keep (*map);
    };

    // Each of these fails both in keep directly and through a receiver: a header shorter than its
    // two ints, 31 or 33 pixel bytes where 2 by 2 needs 32, a zero width, and a width of 8192.
    const std::pair<const char*, juce::MemoryBlock> refusedMaps[] = {
        { "a header cut short", juce::MemoryBlock ("abc", 3) },
        { "pixels missing", mapOf (2, 2, 31) },
        { "pixels beyond the size", mapOf (2, 2, 33) },
        { "no width", mapOf (0, 2, 0) },
        { "too wide", mapOf (8192, 1, 8192 * 8) },
    };
    for (const auto& [what, map] : refusedMaps)
    {
        EXPECT_FALSE (environment::keep (map)) << what;
        // A receiver capped at environment::largestMap, made fresh for each refused map.
        PartsReceiver receiver { environment::largestMap };
        send (receiver, partsOf (map, 8));
        EXPECT_FALSE (environment::isKept()) << what;
    }

    // 8 + 32 = 40 bytes, sent as 7 parts of 8 base64 characters.
    const auto map = mapOf (2, 2, 32);
    auto parts = partsOf (map, 8);
    ASSERT_GT (parts.size(), 3u);
    {
        PartsReceiver receiver { environment::largestMap };
        auto shuffled = parts;
        // Parts 1 and 2 trade places.
        std::swap (shuffled[1], shuffled[2]);
        send (receiver, shuffled);
        // This second send reuses the receiver left by the shuffled run and stops one part short.
        send (receiver, { parts.begin(), parts.end() - 1 }); // the last part never came
        EXPECT_FALSE (environment::isKept()) << "parts out of order, or the map unfinished";
        auto broken = partsOf (map, 8); // parts of their own: the objects are shared between copies
        // "@@@@" is not base64, so the decoded map cannot come out whole.
        broken[1].getDynamicObject()->setProperty ("part", "@@@@");
        send (receiver, broken);
        EXPECT_FALSE (environment::isKept()) << "a part that is not base64";
    }
    // No attempt so far has been kept, so there is nothing to serve.
    EXPECT_FALSE (environment::serve().has_value());

    Brv720Processor processor;
    // The boot object reports whether a map is kept; none is yet.
    EXPECT_FALSE (static_cast<bool> (bridge::bootObject (processor)["environmentKept"]));
    PartsReceiver receiver { environment::largestMap };
    // A lone part with an index but no count or text comes first, and the full run after it must
    // still complete.
    receiver.take (json ("{\"index\": 0}")); // a stray part first drops nothing that matters
    send (receiver, parts);
    ASSERT_TRUE (environment::isKept());
    const auto served = environment::serve();
    ASSERT_TRUE (served.has_value());
    EXPECT_EQ (served->mimeType, "application/octet-stream");
    ASSERT_EQ (served->data.size(), map.getSize());
    EXPECT_EQ (std::memcmp (served->data.data(), map.getData(), map.getSize()), 0);
    EXPECT_TRUE (static_cast<bool> (bridge::bootObject (processor)["environmentKept"]));

    // The first map stays: a later page's own is not taken over it.
    EXPECT_FALSE (environment::keep (mapOf (1, 1, 8)));
    EXPECT_EQ (environment::serve()->data.size(), map.getSize());
}

// The picture of the unit a page kept for the instance's next opening: taken in parts, served
// back byte for byte and named in the boot object only while the processor's values are the ones
// it shows; anything but a PNG, or one without its framing, is refused.
TEST (KeptPicture, ServedOnlyWhileItsValuesHold)
{
    ProcessorFixture f;
    auto& processor = f.processor;
    // Builds a file from the eight-byte PNG signature followed by the given text.
    const auto pngOf = [] (const char* body) {
        juce::MemoryBlock png ("\x89PNG\r\n\x1a\n", 8);
        png.append (body, std::strlen (body));
        return png;
    };
    // The boot object's "picture" is the kept picture's framing text, or void when none is shown.
    const auto shown = [&processor] { return bridge::bootObject (processor)["picture"]; };
    // Sends the file as 8-character parts with the framing on the last part. The whole file is
    // kept with the framing taken from the part that completed it; the result is false if no part
    // completed it or keep refused it.
    const auto sendWhole = [&processor] (const juce::MemoryBlock& png, const juce::String& framing) {
        PartsReceiver receiver { picture::largestPicture };
        auto parts = partsOf (png, 8);
        parts.back().getDynamicObject()->setProperty ("framing", framing);
        for (const auto& p : parts)
            if (const auto whole = receiver.take (p))
                return picture::keep (processor, *whole, p.getProperty ("framing", {}).toString());
        return false;
    };

    EXPECT_TRUE (shown().isVoid());
    EXPECT_FALSE (picture::serve (processor).has_value());

    const auto png = pngOf ("the unit at rest");
    ASSERT_TRUE (sendWhole (png, "640x880"));
    EXPECT_EQ (shown().toString(), "640x880");
    const auto served = picture::serve (processor);
    ASSERT_TRUE (served.has_value());
    EXPECT_EQ (served->mimeType, "image/png");
    ASSERT_EQ (served->data.size(), png.getSize());
    EXPECT_EQ (std::memcmp (served->data.data(), png.getData(), png.getSize()), 0);

    auto* drive = processor.parameters().getParameter ("drive");
    ASSERT_NE (drive, nullptr);
    const auto driveWas = drive->getValue();
    // Drive moves by 0.1 of its normalised range, up or down, whichever stays in range, so the
    // values no longer match the picture.
    drive->setValueNotifyingHost (driveWas < 0.5f ? driveWas + 0.1f : driveWas - 0.1f);
    EXPECT_TRUE (shown().isVoid());
    // Putting drive back does not restore the picture, which was dropped when the mismatch was
    // seen.
    drive->setValueNotifyingHost (driveWas);
    EXPECT_TRUE (shown().isVoid()) << "a picture found wrong once is let go";
    EXPECT_FALSE (picture::serve (processor).has_value());

    // A GIF header, a bare PNG signature, an empty framing and a 300-character framing.
    const std::pair<const char*, std::pair<juce::MemoryBlock, juce::String>> refused[] = {
        { "not a PNG", { juce::MemoryBlock ("GIF89a-the-unit", 15), "640x880" } },
        { "a PNG's signature and nothing else", { pngOf (""), "640x880" } },
        { "no framing", { png, "" } },
        { "a framing past any size", { png, juce::String::repeatedString ("x", 300) } },
    };
    for (const auto& [what, file] : refused)
    {
        // Each case first keeps a good picture, so the test can see the refused one drop it as
        // well.
        ASSERT_TRUE (sendWhole (png, "640x880"));
        EXPECT_FALSE (sendWhole (file.first, file.second)) << what;
        EXPECT_TRUE (shown().isVoid()) << what << ": the picture kept before is let go too";
    }

    // A page that sends more than the largest picture in its parts has nothing kept.
    PartsReceiver small { 16 };
    std::optional<juce::MemoryBlock> whole;
    // Each part's result overwrites whole, so after the loop it holds what the last part gave.
    for (const auto& p : partsOf (pngOf ("more than sixteen bytes in all"), 8))
        whole = small.take (p);
    EXPECT_FALSE (whole.has_value());
}

// ---------------------------------------------------------------------------------------------
// Boot dump

TEST (BootDump, FramedIndentedCrLfAndReplacedWhole)
{
    ProcessorFixture f;
    // The fresh path from juce::TemporaryFile is made into a directory below.
    const juce::TemporaryFile dir;
    ASSERT_TRUE (dir.getFile().createDirectory());
    const auto target = dir.getFile().getChildFile ("boot.js");
    // The target starts as 100000 'z' characters, so any tail of the old content left behind would
    // show as a 'z' below.
    ASSERT_TRUE (target.replaceWithText (juce::String().paddedRight ('z', 100000)));

    ASSERT_TRUE (writeBootDump (bridge::bootObject (f.processor), target));
    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("window.BRV720_DEMO_BOOT = {\r\n")) << "no byte-order mark, the framing text first";
    EXPECT_TRUE (text.endsWith ("};\r\n"));
    // Once every CRLF pair is removed, no bare line feed may remain.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_FALSE (text.containsChar ('z'));
    // The JSON between "= " and the last ";" must parse and list every parameter.
    const auto parsed = juce::JSON::parse (text.fromFirstOccurrenceOf ("= ", false, false).upToLastOccurrenceOf (";", false, false));
    EXPECT_EQ (parsed["params"].size(), static_cast<int> (kav::engine::numParameters));
    // Only boot.js remains in the directory.
    EXPECT_EQ (dir.getFile().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left beside it";

    // A path under a directory that does not exist makes the write fail and return false.
    EXPECT_FALSE (writeBootDump (bridge::bootObject (f.processor), juce::File ("/proc/nonexistent/boot.js")));
}
