// The presets: their documents, the factory table, and the user's folder on disk with hostile
// names, hostile files and two writers at once.
#include "plugin/Brv720Processor.h"
#include "plugin/Preset.h"
#include "plugin/PresetFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kav::engine;

namespace
{
// A folder of its own for each test, removed afterwards.
struct FolderFixture : ::testing::Test
{
    // createTempFile gives an unused name in the temporary directory without creating it; the
    // fixture treats that path as a directory, so each test starts with nothing on disk below it.
    juce::File root = juce::File::createTempFile ("presets");
    juce::File location = root.getChildFile ("KAV Audio").getChildFile ("Presets");
    Brv720Processor processor;
    // Declared after location and processor, so both are already built when the folder is
    // constructed from them; moving it above them would hand it members that do not exist yet.
    PresetFolder folder { location, processor };

    // Removes the whole tree, the nested location and anything a test left in it, so no test sees
    // another's files.
    ~FolderFixture() override { root.deleteRecursively(); }

    // The listed names, in order, joined by "|".
    juce::String names() const
    {
        // list() is called afresh each time, so the result is what is on disk now, in the order
        // list() returns.
        juce::StringArray out;
        for (const auto& p : folder.list().presets)
            out.add (p.name);
        return out.joinIntoString ("|");
    }

    // Creates the location first because nothing may have made it yet; ASSERT_TRUE here ends only
    // this helper, not the calling test.
    void writeFile (const juce::String& name, const juce::String& text) const
    {
        location.createDirectory();
        ASSERT_TRUE (location.getChildFile (name).replaceWithText (text));
    }
};

// Each preset the folder tests save is in the "User" group and sets only drive, 4 unless given, so
// a changed drive shows which write landed.
Preset named (const juce::String& name, float drive = 4.0f) { return { name, "User", { { "drive", drive } } }; }

// Returns the stored value for id, or records a failure and returns 0 so the calling test still
// runs its other checks.
float valueOf (const Preset& preset, const char* id)
{
    for (const auto& [key, value] : preset.values)
        if (key == id)
            return value;
    ADD_FAILURE() << "no value for " << id;
    return 0.0f;
}
} // namespace

TEST (Preset, FileNamesNeverLeaveTheFolder)
{
    // 200 ASCII characters; the table expects them cut to 100 in the file name.
    const juce::String longName = juce::String::repeatedString ("a", 200);
    const juce::String longNonAscii = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"), 200); // 3 bytes each
    struct Row
    {
        juce::String name, expected;
    };
    const Row rows[] = {
        { "my take", "my take.xml" },
        { "../x", "__x.xml" },
        { "..", "_.xml" },
        { "a/b", "a_b.xml" },
        { "a\\b", "a_b.xml" },
        { "/etc/passwd", "_etc_passwd.xml" },
        { "", "_.xml" },
        { "   ", "_.xml" },
        { ".hidden", "_hidden.xml" },
        { "line\nbreak\ttab", "line_break_tab.xml" },
        { "what?<>:\"|*", "what_______.xml" },
        { "ends with dot.", "ends with dot_.xml" },
        { "CON", "_CON.xml" },
        { juce::CharPointer_UTF8 ("Vo\xc3\xa7 caf\xc3\xa9 \xe9\x9f\xb3"), juce::CharPointer_UTF8 ("Vo\xc3\xa7 caf\xc3\xa9 \xe9\x9f\xb3.xml") },
        { longName, juce::String::repeatedString ("a", 100) + ".xml" },
    };
    // Never created on disk; it only shows that each file name, taken as a child, has this folder
    // as its parent and so carries no path of its own.
    const auto folder = juce::File ("/tmp/folder");
    for (const auto& row : rows)
    {
        const auto fileName = PresetFolder::fileNameFor (row.name);
        EXPECT_EQ (fileName, row.expected) << row.name;
        EXPECT_EQ (folder.getChildFile (fileName).getParentDirectory(), folder) << row.name;
    }
    // 200 characters of three bytes each, 600 bytes in all, so the limit below can only hold if
    // the cut counts bytes.
    const auto nonAscii = PresetFolder::fileNameFor (longNonAscii);
    // 204 is 200 bytes of name plus the 4 of ".xml"; the next check asks that at least 66 whole
    // characters, 198 bytes, survive the cut.
    EXPECT_LE (nonAscii.getNumBytesAsUTF8(), 204u);
    EXPECT_TRUE (nonAscii.startsWith (juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"), 66)));
}

TEST (Preset, DocumentRoundTripsAndLimitsValues)
{
    Brv720Processor processor;
    // The name holds a non-ASCII letter, angle brackets, an ampersand and quotes, all of which
    // must be escaped in the document and come back unchanged.
    const Preset preset { juce::CharPointer_UTF8 ("Caf\xc3\xa9 <take> & \"1\""), "User", { { "drive", 4.5f }, { "lf_q", 0.7f }, { "hpf", 80.0f } } };
    const auto document = presetDocument (processor, preset);
    EXPECT_EQ (document->getTagName(), "BRV720");
    // The fallback name is used only when the document carries none; here the round trip must give
    // back the preset's own name.
    const auto back = presetFromDocument (processor, *document, "fallback");
    ASSERT_TRUE (back);
    EXPECT_EQ (back->name, preset.name);
    EXPECT_EQ (back->values, preset.values);
    // The float 0.7 must be written as the short text 0.7, not as its full float expansion.
    EXPECT_TRUE (document->toString().contains ("value=\"0.7\"")) << document->toString();

    // Values out of range, the host's bypass, an unknown id, a NaN, a PARAM with no value and an
    // element that is not PARAM, in a document with a group but no name.
    const auto hostile = juce::parseXML (R"(<BRV720 group="Mine"><PARAM id="drive" value="99"/><PARAM id="hpf" value="-5"/>
        <PARAM id="bypass" value="1"/><PARAM id="nope" value="1"/><PARAM id="mix" value="nan"/><PARAM id="sat"/><Other/></BRV720>)");
    const auto read = presetFromDocument (processor, *hostile, "From File");
    ASSERT_TRUE (read);
    EXPECT_EQ (read->name, "From File");
    EXPECT_EQ (read->group, "Mine");
    // drive 99 is pulled down to 18 and hpf -5 up to 20; bypass, nope, the NaN mix and the
    // value-less sat are dropped, and the Other element is ignored.
    const std::vector<std::pair<juce::String, float>> limited { { "drive", 18.0f }, { "hpf", 20.0f } };
    EXPECT_EQ (read->values, limited);
    // A document whose root is not BRV720 yields no preset.
    EXPECT_FALSE (presetFromDocument (processor, *juce::parseXML ("<PROPERTIES/>"), "x"));
}

TEST (Preset, FactoryTableAndApplyingOverTheDefaults)
{
    Brv720Processor processor;
    const auto& presets = factoryPresets();
    // Beyond the size and the INIT entry, every stored value must name a real parameter and
    // already be legal in its range, so snapping it changes nothing.
    ASSERT_EQ (presets.size(), 51u);
    EXPECT_EQ (presets.front().name, "INIT");
    for (const auto& preset : presets)
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = processor.parameters().getParameter (id);
            ASSERT_NE (parameter, nullptr) << preset.name << ": " << id;
            EXPECT_EQ (parameter->getNormalisableRange().snapToLegalValue (value), value) << preset.name << ": " << id;
        }

    // Whatever the settings were, a preset leaves only its own values off the defaults; the
    // host's bypass is the host's, the quality the user's, and so is auto gain unless the preset
    // names it (a user's own preset does).
    auto* mix = processor.parameters().getParameter ("mix");
    // Settings moved off their defaults before applying, so the checks show which survive: mix is
    // expected back at 100, while bypass, quality and auto gain keep these values.
    mix->setValueNotifyingHost (0.1f);
    processor.getBypassParameter()->setValueNotifyingHost (1.0f);
    auto* quality = processor.parameters().getParameter ("quality");
    quality->setValueNotifyingHost (1.0f);
    auto* autoGain = processor.parameters().getParameter ("auto_gain");
    autoGain->setValueNotifyingHost (1.0f);
    const auto warm = std::find_if (presets.begin(), presets.end(), [] (const Preset& p) { return p.name == "Warm Vox"; });
    ASSERT_NE (warm, presets.end());
    applyPreset (processor, *warm);
    // currentSettings reads the processor back as a preset, so its values show exactly what
    // applyPreset left.
    const auto now = currentSettings (processor, "now", "User");
    EXPECT_FLOAT_EQ (valueOf (now, "drive"), 4.0f);
    EXPECT_FLOAT_EQ (valueOf (now, "sat"), 2.0f);
    EXPECT_FLOAT_EQ (valueOf (now, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (valueOf (now, "hpf"), 20.0f);
    EXPECT_EQ (processor.getBypassParameter()->getValue(), 1.0f);
    EXPECT_EQ (quality->getValue(), 1.0f);
    EXPECT_EQ (autoGain->getValue(), 1.0f);
    // 17 values: the count leaves out the bypass and quality but includes auto gain, checked just
    // below.
    EXPECT_EQ (now.values.size(), 17u) << "neither the bypass nor the quality, but auto gain";
    EXPECT_FLOAT_EQ (valueOf (now, "auto_gain"), 1.0f);

    const Preset mine { "Mine", "User", { { "auto_gain", 0.0f }, { "drive", 2.0f } } };
    // Mine names auto gain, so it is set to 0; sat, which Mine does not name, is expected back at
    // 0.
    applyPreset (processor, mine);
    EXPECT_EQ (autoGain->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (currentSettings (processor, "now", "User"), "sat"), 0.0f);
    // matchingPreset gives the index in the given list whose values match the current settings, or
    // -1, as Warm Vox does once Mine has been applied.
    EXPECT_EQ (matchingPreset (processor, { mine }), 0);
    EXPECT_EQ (matchingPreset (processor, { *warm }), -1);
    applyPreset (processor, *warm);
    EXPECT_EQ (matchingPreset (processor, presets), static_cast<int> (warm - presets.begin()));
}

TEST_F (FolderFixture, SaveListRenameDelete)
{
    // Before any save the location does not exist, and listing it gives an empty result rather
    // than failing.
    EXPECT_TRUE (folder.list().presets.empty()); // no folder yet
    EXPECT_EQ (folder.save (named ("my take"), false), PresetFolder::Outcome::done);
    EXPECT_TRUE (location.getChildFile ("my take.xml").existsAsFile());
    EXPECT_EQ (folder.save (named ("b second"), false), PresetFolder::Outcome::done);
    EXPECT_EQ (folder.save (named ("A first"), false), PresetFolder::Outcome::done);
    // The order ignores case: A, b, m.
    EXPECT_EQ (names(), "A first|b second|my take");

    // A name that exists, in any case, is only replaced when the caller says so.
    EXPECT_EQ (folder.save (named ("MY TAKE", 9.0f), false), PresetFolder::Outcome::exists);
    // The refused save left the file alone: position 2 still holds drive 4.
    EXPECT_FLOAT_EQ (valueOf (folder.list().presets[2], "drive"), 4.0f);
    EXPECT_EQ (folder.save (named ("MY TAKE", 9.0f), true), PresetFolder::Outcome::done);
    EXPECT_EQ (names(), "A first|b second|MY TAKE");
    EXPECT_FLOAT_EQ (valueOf (folder.list().presets[2], "drive"), 9.0f);
    // A name of only a space is refused even with replace allowed, though fileNameFor alone would
    // map it to "_.xml".
    EXPECT_EQ (folder.save (named (" "), true), PresetFolder::Outcome::invalidName);

    // Two names that share a file name: the second asks too.
    EXPECT_EQ (folder.save (named ("a/b"), false), PresetFolder::Outcome::done);
    // "a\\b" maps to a_b.xml as "a/b" did, so the clash is found by file name, not by preset name.
    EXPECT_EQ (folder.save (named ("a\\b"), false), PresetFolder::Outcome::exists);

    EXPECT_EQ (folder.rename ("b second", "A first", false), PresetFolder::Outcome::exists);
    EXPECT_EQ (folder.rename ("nothing", "x", false), PresetFolder::Outcome::missing);
    EXPECT_EQ (folder.rename ("b second", "", false), PresetFolder::Outcome::invalidName);
    // The listed name stays "../../escaped" while its file lands inside the folder, as the final
    // count confirms.
    EXPECT_EQ (folder.rename ("b second", "../../escaped", false), PresetFolder::Outcome::done);
    EXPECT_EQ (names(), "../../escaped|A first|a/b|MY TAKE");
    EXPECT_FALSE (location.getChildFile ("b second.xml").exists());
    // With replace, "a/b" takes the place of "A first": both old names leave the list and "A
    // FIRST" appears once.
    EXPECT_EQ (folder.rename ("a/b", "A FIRST", true), PresetFolder::Outcome::done);
    EXPECT_EQ (names(), "../../escaped|A FIRST|MY TAKE");

    EXPECT_EQ (folder.remove ("my take"), PresetFolder::Outcome::done);
    EXPECT_EQ (folder.remove ("my take"), PresetFolder::Outcome::missing);
    EXPECT_EQ (names(), "../../escaped|A FIRST");
    // Nothing was ever written anywhere but in the folder.
    EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 4);
}

TEST_F (FolderFixture, BadFilesAreCountedAndSkipped)
{
    ASSERT_EQ (folder.save (named ("good"), false), PresetFolder::Outcome::done);
    writeFile ("damaged.xml", "<BRV720 name=\"half\"><PARAM id=\"drive\" val");
    writeFile ("truncated.xml", "<BRV720 name=\"cut\"");
    writeFile ("empty.xml", "");
    writeFile ("other kind.xml", "<PROPERTIES><VALUE name=\"x\" val=\"1\"/></PROPERTIES>");
    // 100 copies of a control character, not XML at all.
    writeFile ("binary.xml", juce::String::repeatedString (juce::String::charToString (0x1f), 100));
    // 20000 nested elements, so reading must cope with depth as well as bad syntax.
    writeFile ("deep.xml", "<BRV720>" + juce::String::repeatedString ("<a>", 20000) + "</BRV720>");
    // Too large even though it is a valid preset.
    writeFile ("large.xml", "<BRV720 name=\"large\">" + juce::String::repeatedString ("<PARAM id=\"drive\" value=\"1\"/>", 3000) + "</BRV720>");
    // Not .xml, so list() neither reads nor counts it.
    writeFile ("notes.txt", "not a preset, not counted");
    writeFile ("clamped.xml", "<BRV720 name=\"clamped\"><PARAM id=\"drive\" value=\"1e9\"/><PARAM id=\"hf_gain\" value=\"-inf\"/></BRV720>");

    const auto listing = folder.list();
    ASSERT_EQ (listing.presets.size(), 2u);
    EXPECT_EQ (listing.presets[0].name, "clamped");
    // drive 1e9 clamps to 18, and the -inf hf_gain is dropped rather than clamped.
    EXPECT_EQ (listing.presets[0].values, (std::vector<std::pair<juce::String, float>> { { "drive", 18.0f } }));
    EXPECT_EQ (listing.presets[1].name, "good");
    // Seven: damaged, truncated, empty, other kind, binary, deep and large; notes.txt adds
    // nothing.
    EXPECT_EQ (listing.unreadable, 7);
    // A bad file in the folder is never mistaken for a preset to delete or rename.
    EXPECT_EQ (folder.remove ("half"), PresetFolder::Outcome::missing);
}

TEST_F (FolderFixture, TwoWritersRacingNeverLeaveHalfAFile)
{
    // Large presets so that a write takes long enough to be overtaken.
    auto big = [] (float drive) {
        Preset p = named ("raced", drive);
        // 20000 characters of group text so each write takes long enough to overlap another.
        p.group = juce::String::repeatedString ("g", 20000);
        return p;
    };
    // The file exists before the race, so every save during it replaces one.
    ASSERT_EQ (folder.save (big (1.0f), false), PresetFolder::Outcome::done);
    std::atomic<bool> stop { false };
    std::atomic<int> unreadable { 0 }, failures { 0 };
    auto writer = [&] (float drive) {
        for (int i = 0; i < 200; ++i)
            if (folder.save (big (drive), true) != PresetFolder::Outcome::done)
                ++failures;
    };
    // Lists in a loop while the writers run, summing every unreadable count seen; a half-written
    // file would show up here.
    std::thread reader ([&] {
        while (! stop)
            unreadable += folder.list().unreadable;
    });
    // Each writer makes 200 saves with replace allowed, one storing drive 2 and the other drive 3.
    std::thread a (writer, 2.0f), b (writer, 3.0f);
    a.join();
    b.join();
    // Set only after both writers have joined, so the reader spans the whole race.
    stop = true;
    reader.join();
    EXPECT_EQ (failures, 0);
    EXPECT_EQ (unreadable, 0);
    const auto listing = folder.list();
    ASSERT_EQ (listing.presets.size(), 1u);
    const auto drive = valueOf (listing.presets[0], "drive");
    // Whichever writer finished last, the file holds one writer's whole preset.
    EXPECT_TRUE (drive == 2.0f || drive == 3.0f) << drive;
    EXPECT_EQ (location.findChildFiles (juce::File::findFiles, false, "*").size(), 1); // no leftovers
}
