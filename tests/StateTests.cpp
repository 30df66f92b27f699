/*
 * Exercises the processor's saved state through the fixture's helpers. A block is the four bytes
 * "VC2!", a four-byte little-endian text length, the XML document and a closing zero byte. The
 * tests pin the document's exact shape and round trips to identical bytes, and they check how
 * MidiLearn bindings and A/B compare are read back. Any block that cannot be read must leave
 * values, bindings and an armed learn untouched.
 */
#include "StateFixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace state;

namespace
{
// Returns an unclosed root element holding drive and mix; the root argument may carry attributes
// after the tag name, and callers append further elements and a closing tag of the same name.
juce::String paramsXml (const char* root = "BRV720", const char* drive = "4.5")
{
    return juce::String ("<") + root + "><PARAM id=\"drive\" value=\"" + drive + "\"/><PARAM id=\"mix\" value=\"40\"/>";
}
} // namespace

TEST (State, SaveWritesParametersThenOneMidiLearnElement)
{
    Brv720Processor p;
    const auto empty = documentOf (save (p));
    // A fresh processor writes program="0" first, then its PARAM elements ordered by id
    // (auto_gain, bypass, drive, ...), and a self-closing MidiLearn element even with no bindings.
    EXPECT_TRUE (empty.startsWith ("<BRV720 program=\"0\"><PARAM id=\"auto_gain\" value=\"0.0\"/><PARAM id=\"bypass\" value=\"0.0\"/><PARAM id=\"drive\"")) << empty;
    EXPECT_TRUE (empty.endsWith ("<MidiLearn/></BRV720>"));

    p.midiLearnMap().assign (64, "hpf");
    p.midiLearnMap().assign (20, "drive");
    const auto bound = documentOf (save (p));
    // Bindings come out ordered by controller number, so 20 precedes 64 although 64 was assigned
    // first.
    EXPECT_TRUE (bound.endsWith ("<MidiLearn><Map cc=\"20\" param=\"drive\"/><Map cc=\"64\" param=\"hpf\"/></MidiLearn></BRV720>"))
        << bound;

    const auto block = save (p);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
}

TEST (State, SaveRestoreBindSaveRestore)
{
    Brv720Processor p;
    setValue (p, "drive", 7.0f);
    p.midiLearnMap().assign (20, "drive");
    restore (p, save (p));
    p.midiLearnMap().assign (21, "mix");
    setValue (p, "drive", -3.0f);
    const auto second = save (p);
    // Restoring and saving again must not add a second MidiLearn element: its first and last
    // occurrence are at the same position.
    EXPECT_EQ (documentOf (second).indexOf ("<MidiLearn"), documentOf (second).lastIndexOf ("<MidiLearn"));

    p.midiLearnMap().clearAll();
    setValue (p, "drive", 0.0f);
    restore (p, second);
    // Clearing the bindings and zeroing drive first proves that both come back from the second
    // block.
    EXPECT_EQ (bindings (p), (std::map<int, juce::String> { { 20, "drive" }, { 21, "mix" } }));
    EXPECT_FLOAT_EQ (valueOf (p, "drive"), -3.0f);
    EXPECT_EQ (save (p), second);
}

TEST (State, DocumentsAndBlocks)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        bool readable;
        // Checked only for readable blocks; an unreadable one must leave the bindings as they
        // were.
        std::map<int, juce::String> expectedBindings; // when readable
    };
    const auto xml = [] (const juce::String& text) { return wrap (text); };
    // Each corruption starts from a readable block in wrap's layout: byte 0 begins the magic and
    // bytes 4 to 7 hold the length, so all-0xff reads as -1 when taken as a signed 32-bit value.
    juce::MemoryBlock wrongMagic = xml (paramsXml() + "</BRV720>");
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock zeroLength = xml (paramsXml() + "</BRV720>");
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    juce::MemoryBlock negativeLength = xml (paramsXml() + "</BRV720>");
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);

    // The bad Map entries, in order: -1 and 128 fall outside 0 to 127; "abc" reads as 0 and binds
    // hpf; entries without param, without cc or with an empty param are dropped; Other and the
    // upper-case CC are ignored; " 12x" reads as 12. In the overflow case -2147483648 is refused,
    // while 4294967297, which is 2^32 + 1, is expected to land on controller 1.
    const Case cases[] = {
        { "lower-case root", xml (paramsXml ("brv720") + "<midilearn><map cc=\"3\" param=\"sat\"/></midilearn></brv720>"), true, { { 3, "sat" } } },
        { "no MidiLearn element", xml (paramsXml() + "</BRV720>"), true, {} },
        // A preset carries sounds, not the user's controllers: loading one leaves the bindings.
        { "a preset: named, with no MidiLearn element", xml (paramsXml ("BRV720 name=\"Warm Vox\" group=\"Vocal\"") + "</BRV720>"),
          true, { { 50, "output" } } },
        { "a named document with bindings of its own",
          xml (paramsXml ("BRV720 name=\"Mine\"") + "<MidiLearn><Map cc=\"3\" param=\"sat\"/></MidiLearn></BRV720>"), true, { { 3, "sat" } } },
        { "bad Map entries skipped one by one",
          xml (paramsXml() + "<MidiLearn><Map cc=\"-1\" param=\"drive\"/><Map cc=\"128\" param=\"mix\"/><Map cc=\"abc\" param=\"hpf\"/>"
               "<Map cc=\"9\"/><Map param=\"sat\"/><Map cc=\"7\" param=\"\"/><Other cc=\"8\" param=\"lf_q\"/>"
               "<Map CC=\"6\" param=\"lf_q\"/><Map cc=\" 12x\" param=\"hf_q\"/></MidiLearn></BRV720>"),
          true, { { 0, "hpf" }, { 12, "hf_q" } } },
        { "a later entry wins", xml (paramsXml() + "<MidiLearn><Map cc=\"5\" param=\"mix\"/><Map cc=\"9\" param=\"mix\"/>"
                                                   "<Map cc=\"9\" param=\"sat\"/></MidiLearn></BRV720>"), true, { { 9, "sat" } } },
        { "an unknown identifier is kept", xml (paramsXml() + "<MidiLearn><Map cc=\"1\" param=\"nope\"/></MidiLearn></BRV720>"), true, { { 1, "nope" } } },
        { "only the first MidiLearn counts",
          xml (paramsXml() + "<MidiLearn><Map cc=\"1\" param=\"mix\"/></MidiLearn><MIDILEARN><Map cc=\"2\" param=\"sat\"/></MIDILEARN></BRV720>"),
          true, { { 1, "mix" } } },
        { "overflowing controller text", xml (paramsXml() + "<MidiLearn><Map cc=\"-2147483648\" param=\"mix\"/>"
                                                             "<Map cc=\"4294967297\" param=\"sat\"/></MidiLearn></BRV720>"), true, { { 1, "sat" } } },
        { "other root", xml ("<Other><PARAM id=\"drive\" value=\"4.5\"/></Other>"), false, {} },
        { "four bytes", juce::MemoryBlock ("VC2!", 4), false, {} },
        { "nine zero bytes", juce::MemoryBlock (9, true), false, {} },
        { "wrong magic", wrongMagic, false, {} },
        { "zero length", zeroLength, false, {} },
        { "negative length", negativeLength, false, {} },
        { "not XML", juce::MemoryBlock ("VC2!\x05\0\0\0<<<<<\0", 14), false, {} },
        { "truncated XML", juce::MemoryBlock (xml (paramsXml() + "</BRV720>").getData(), 30), false, {} },
    };

    // Each case starts from drive at -9, controller 50 bound to output and a learn armed for
    // lf_gain, so any change or its absence shows.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Brv720Processor p;
        setValue (p, "drive", -9.0f);
        p.midiLearnMap().assign (50, "output");
        p.midiLearnMap().arm ("lf_gain");
        const auto before = save (p);

        restore (p, c.block);

        // Bindings are replaced by the document's MidiLearn, cleared when an unnamed document has
        // none, and kept when a named preset has none.
        if (c.readable)
        {
            EXPECT_TRUE (documentOf (save (p)).startsWith ("<BRV720 program="));
            EXPECT_FLOAT_EQ (valueOf (p, "drive"), 4.5f);
            EXPECT_FLOAT_EQ (valueOf (p, "mix"), 40.0f);
            EXPECT_EQ (bindings (p), c.expectedBindings);
            EXPECT_TRUE (p.midiLearnMap().armedParamId().isEmpty()) << "restoring disarms a waiting learn";
            EXPECT_EQ (p.midiLearnMap().armedParamId(), "");
        }
        else
        {
            // A refused block changes nothing: the saved bytes match those taken before the
            // restore.
            EXPECT_EQ (save (p), before);
            EXPECT_TRUE (p.midiLearnMap().armedParamId().isNotEmpty());
            EXPECT_EQ (p.midiLearnMap().armedParamId(), "lf_gain");
        }
    }
}

TEST (State, NestingDeeperThanAnyStateIsRefused)
{
    // Each level's attribute value holds "/>" inside quotes, which must be read as text rather
    // than the end of the element; 40 levels still restore drive as 2.
    const auto nested = [] (int depth) {
        juce::String text = "<BRV720><PARAM id=\"drive\" value=\"2\"/>";
        for (int i = 0; i < depth; ++i)
            text << "<a x=\"/>\">";
        for (int i = 0; i < depth; ++i)
            text << "</a>";
        return wrap (text + "</BRV720>");
    };
    Brv720Processor p;
    restore (p, nested (40));
    EXPECT_FLOAT_EQ (valueOf (p, "drive"), 2.0f);

    setValue (p, "drive", 1.0f);
    const auto before = save (p);
    // Built as text: the framework's own writer would recurse just as deeply.
    const int depth = 200000;
    std::string text = "<BRV720>";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    // The length counts the text only, in little-endian order; the zero byte is appended after it.
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (text.size()));
    block.append (&length, 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    restore (p, block);
    EXPECT_EQ (save (p), before);
}

TEST (State, RandomStatesRoundTripToIdenticalBytes)
{
    std::mt19937 random (720);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> controller (0, 127);

    for (int round = 0; round < 300; ++round)
    {
        Brv720Processor original;
        for (auto* param : original.getParameters())
            param->setValueNotifyingHost (unit (random));
        // Between 0 and 19 bindings; repeated controllers or parameters resolve as any assignment
        // does, and the check compares with the original's resulting bindings.
        const int bindingsCount = controller (random) % 20;
        for (int i = 0; i < bindingsCount; ++i)
        {
            const auto& params = original.getParameters();
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[controller (random) % params.size()]);
            original.midiLearnMap().assign (controller (random), param->getParameterID());
        }

        const auto saved = save (original);
        Brv720Processor restored;
        restore (restored, saved);
        // Documents are compared first so that a mismatch prints readable text.
        ASSERT_EQ (documentOf (save (restored)), documentOf (saved)) << "round " << round;
        ASSERT_EQ (save (restored), saved) << "round " << round;
        EXPECT_EQ (bindings (restored), bindings (original));
        for (const auto& parameter : kav::engine::parameters)
            EXPECT_FLOAT_EQ (valueOf (restored, parameter.id.data()), valueOf (original, parameter.id.data())) << parameter.id;
    }
}

// A host that keeps its own copy of every value, as the LV2 wrapper does for its host's patch
// properties, holds the plug-in's values once a restore returns, including those the restore did
// not change, and hears of them on the restoring thread, with no message loop running.
TEST (State, RestoreAnnouncesEveryValueToTheHost)
{
    struct Host : juce::AudioProcessorListener
    {
        std::map<int, float> values;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { values[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    Brv720Processor p;
    // Mix already holds the 40 the document restores, so it must be announced even though it does
    // not change.
    setValue (p, "mix", 40.0f);
    Host host;
    p.addListener (&host);
    restore (p, wrap (paramsXml() + "</BRV720>"));
    p.removeListener (&host);

    // One entry per parameter means every index was announced, including those the document does
    // not mention.
    ASSERT_EQ (host.values.size(), p.getParameters().size());
    for (auto* parameter : p.getParameters())
        EXPECT_EQ (host.values[parameter->getParameterIndex()], parameter->getValue()) << parameter->getName (20);
}

TEST (State, NonNumericValuesNeverReachTheEngine)
{
    // None of these texts is a finite number; 1e999 overflows a double.
    for (const char* text : { "nan", "-nan", "inf", "-inf", "1e999", "abc", "" })
    {
        Brv720Processor p;
        restore (p, wrap (paramsXml ("BRV720", text) + "</BRV720>"));
        const float drive = valueOf (p, "drive");
        EXPECT_TRUE (std::isfinite (drive)) << text << " gave " << drive;
        EXPECT_GE (drive, -18.0f);
        EXPECT_LE (drive, 18.0f);
        if (juce::String (text).endsWith ("nan"))
        {
            EXPECT_EQ (drive, 0.0f) << "restored as if missing: the default";
        }
    }
}

// Both sides of A/B and which is live travel with the state into a new instance; a state saved
// before there were two restores with the other side equal to the live one; a preset loads into
// the live side and leaves the other as it is.
TEST (State, AbCompareTravelsWithTheState)
{
    Brv720Processor p;
    setValue (p, "drive", 3.0f);
    setValue (p, "auto_gain", 1.0f);
    // A copy of the record is changed to make B live with the other side's drive at -7.5, then set
    // back, so the saved state must carry both sides.
    auto record = p.abCompare().record();
    record.bLive = true;
    for (auto& [id, value] : record.other)
        if (id == "drive")
            value = -7.5f;
    p.abCompare().set (record);
    const auto saved = save (p);
    const auto document = documentOf (saved);
    EXPECT_TRUE (document.fromFirstOccurrenceOf ("<AB live=\"B\">", false, false).contains (R"(<PARAM id="drive" value="-7.5"/>)")) << document;

    Brv720Processor q;
    restore (q, saved);
    // A new instance gets the whole record and the live drive of 3, and re-saving gives the same
    // bytes.
    EXPECT_TRUE (q.abCompare().record() == record);
    EXPECT_FLOAT_EQ (valueOf (q, "drive"), 3.0f);
    EXPECT_EQ (save (q), saved);

    restore (q, wrap (R"(<BRV720 name="Warm"><PARAM id="drive" value="4.0"/></BRV720>)"));
    EXPECT_FLOAT_EQ (valueOf (q, "drive"), 4.0f);
    EXPECT_TRUE (q.abCompare().record() == record) << "a preset loads into the live side only";

    // An unnamed document without an AB element stands for a state saved before A/B: A is live and
    // the other side copies every live value.
    restore (q, wrap (R"(<BRV720><PARAM id="drive" value="2.0"/><PARAM id="mix" value="40"/></BRV720>)"));
    const auto old = q.abCompare().record();
    EXPECT_FALSE (old.bLive);
    for (const auto& [id, value] : old.other)
        EXPECT_FLOAT_EQ (value, valueOf (q, id.toRawUTF8())) << id << ": B equals A";
    EXPECT_EQ (old.other.size(), 17u);
}
