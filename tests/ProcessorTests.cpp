/*
 * Checks the processor against the parameter table: host order with the bypass at 16, ranges,
 * skews, defaults and the quality choice. Then identity, the host programs built from the factory
 * presets, state restore, and which bus layouts it takes. The block frame tests run processBlock
 * directly: controller messages reach MIDI learn even with no samples, the meters follow a
 * constant, and channels past the second come out as they went in.
 */
#include "ProcessorFixture.h"

#include "plugin/Preset.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (ParameterSet, MatchesTheTableInHostOrder)
{
    Brv720Processor processor;
    const auto& params = processor.getParameters();
    // One more than the table: the host's bypass.
    ASSERT_EQ (params.size(), static_cast<int> (kav::engine::numParameters) + 1) << "the table's and the host's bypass";
    // The sixteen that came first keep their indices, and so does the bypass after them.
    ASSERT_EQ (kav::engine::hostBypassIndex, 16u);
    EXPECT_EQ (params[16], processor.getBypassParameter());

    for (int i = 0; i < static_cast<int> (kav::engine::numParameters); ++i)
    {
        const auto& row = kav::engine::parameters[static_cast<size_t> (i)];
        const auto id = juce::String (row.id.data(), row.id.size());
        SCOPED_TRACE (id);
        // The bypass sits at host index 16, so rows from 16 on are one place further: row 16 is
        // params[17].
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i < 16 ? i : i + 1]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), id);
        EXPECT_EQ (p->getName (100), juce::String (row.name.data(), row.name.size()));
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->isAutomatable(), row.automatable);
        EXPECT_EQ (p->isBoolean(), row.isSwitch);
        if (row.isSwitch)
        {
            // A switch has no range or label to check, only its default.
            EXPECT_EQ (p->getDefaultValue(), row.defaultValue);
            continue;
        }
        if (! row.choices.empty())
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (choice, nullptr);
            ASSERT_EQ (choice->choices.size(), static_cast<int> (row.choices.size()));
            for (int c = 0; c < choice->choices.size(); ++c)
                EXPECT_EQ (choice->choices[c], juce::String (row.choices[static_cast<size_t> (c)].data(), row.choices[static_cast<size_t> (c)].size()));
            // For a choice, the table's default is the index of the default choice.
            EXPECT_EQ (choice->getIndex(), static_cast<int> (row.defaultValue));
            continue;
        }
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.min);
        EXPECT_EQ (range.end, row.max);
        EXPECT_EQ (range.interval, 0.0f);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_EQ (p->getLabel(), juce::String (row.unit.data(), row.unit.size()));
        // The default is stored normalised, so it is converted back to units to compare with the
        // table.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (processor.parameters().getRawParameterValue (id)->load(), row.defaultValue) << "a fresh processor holds the default";
        // With a skew centre, the middle of the normalised range lands on that centre within a
        // relative 1e-5; without one the range is linear.
        if (row.skewCentre > 0)
            EXPECT_NEAR (range.convertFrom0to1 (0.5f), row.skewCentre, row.skewCentre * 1e-5f);
        else
            EXPECT_EQ (range.skew, 1.0f);
    }
}

TEST (ParameterSet, QualityIsStandardUnlessAStateSaysHq)
{
    Brv720Processor processor;
    auto* quality = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters().getParameter ("quality"));
    ASSERT_NE (quality, nullptr);
    EXPECT_EQ (quality->getCurrentChoiceName(), "Standard");
    EXPECT_FALSE (quality->isAutomatable());

    // A state saved before the parameter existed restores Standard, one saved with HQ restores HQ.
    *quality = 1;
    juce::MemoryBlock withHq;
    processor.getStateInformation (withHq);
    juce::MemoryBlock old;
    // A state document with drive alone and no quality entry.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (R"(<BRV720><PARAM id="drive" value="3.0"/></BRV720>)"), old);
    processor.setStateInformation (old.getData(), static_cast<int> (old.getSize()));
    EXPECT_EQ (quality->getIndex(), 0);
    processor.setStateInformation (withHq.getData(), static_cast<int> (withHq.getSize()));
    EXPECT_EQ (quality->getIndex(), 1);

    // A preset (a named document) leaves it as it is.
    juce::MemoryBlock preset;
    // A document with a name attribute is taken as a preset, not a full state.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (R"(<BRV720 name="Warm"><PARAM id="drive" value="4.0"/></BRV720>)"), preset);
    processor.setStateInformation (preset.getData(), static_cast<int> (preset.getSize()));
    EXPECT_EQ (quality->getIndex(), 1);
    EXPECT_EQ (processor.parameters().getRawParameterValue ("drive")->load(), 4.0f);
}

TEST (ParameterSet, SkewsAreThoseOfTheirCentres)
{
    Brv720Processor processor;
    const std::pair<const char*, float> skews[] = { { "hpf", 0.45f }, { "lf_freq", 0.39f }, { "mid_freq", 0.43f }, { "hf_freq", 0.77f } };
    // Tolerance 0.006 on each skew value.
    for (auto [id, skew] : skews)
        EXPECT_NEAR (processor.parameters().getParameter (id)->getNormalisableRange().skew, skew, 0.006f) << id;
}

TEST (Processor, IdentityAndPrograms)
{
    Brv720Processor processor;
    EXPECT_EQ (processor.getName(), "KAV BRV 720");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
}

// The host's programs are the factory presets. Choosing one applies it as the panel's preset
// step does; the current one is the preset the values match, or the last one they matched.
TEST (Processor, ProgramsAreTheFactoryPresets)
{
    Brv720Processor processor;
    const auto& presets = kav::engine::factoryPresets();
    ASSERT_EQ (processor.getNumPrograms(), static_cast<int> (presets.size()));
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        EXPECT_EQ (processor.getProgramName (i), presets[static_cast<size_t> (i)].name);
    EXPECT_EQ (processor.getProgramName (0), "INIT");
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getProgramName (processor.getNumPrograms()), "");
    // A fresh processor holds the defaults, which INIT matches.
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "the defaults are INIT";

    int warm = -1;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (processor.getProgramName (i) == "Warm Vox")
            warm = i;
    // Greater than 0, so it is neither missing nor INIT.
    ASSERT_GT (warm, 0);

    // Only what changes is set, all of it inside one gesture; auto gain, which factory presets
    // never name, stays as the user set it.
    processor.parameters().getParameter ("auto_gain")->setValueNotifyingHost (1.0f);
    HostListener host;
    processor.addListener (&host);
    processor.setCurrentProgram (warm);
    processor.removeListener (&host);
    juce::StringArray begins, changes, ends;
    for (const auto& line : host.log)
        (line.startsWith ("begin") ? begins : line.startsWith ("change") ? changes : ends).add (line.fromFirstOccurrenceOf (" ", false, false));
    int differing = 0;
    for (const auto& [id, value] : presets[static_cast<size_t> (warm)].values)
    {
        auto* parameter = processor.parameters().getParameter (id);
        // Counts preset values that differ from the defaults the processor still holds; only those
        // should notify the host.
        differing += parameter->convertTo0to1 (value) != parameter->getDefaultValue() ? 1 : 0;
        EXPECT_EQ (parameter->getValue(), parameter->convertTo0to1 (value)) << id;
    }
    EXPECT_GT (differing, 2);
    EXPECT_EQ (changes.size(), differing) << host.log.joinIntoString (", ");
    // Same indices in the same order: one begin and one end around each change.
    EXPECT_EQ (begins, changes);
    EXPECT_EQ (ends, changes);
    EXPECT_EQ (host.log[0].upToFirstOccurrenceOf (" ", false, false), "begin") << "every gesture begins before the first change";
    EXPECT_EQ (processor.parameters().getParameter ("auto_gain")->getValue(), 1.0f);
    EXPECT_EQ (processor.getCurrentProgram(), warm);

    // Changed afterwards, the values still come from it, as the panel marks a changed preset;
    // a value that comes to match another preset makes that one current.
    processor.parameters().getParameter ("drive")->setValueNotifyingHost (0.9f);
    // Moving drive does not change the current program.
    EXPECT_EQ (processor.getCurrentProgram(), warm);
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Out-of-range program numbers are ignored: the current one stays 0.
    processor.setCurrentProgram (processor.getNumPrograms());
    processor.setCurrentProgram (-1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.changeProgramName (0, "renamed");
    // Program names come from the table and cannot be changed.
    EXPECT_EQ (processor.getProgramName (0), "INIT");
}

// A project saved with values that match no preset reopens with those values, even when its
// host sets the program it last saw again after restoring the state.
TEST (Processor, ARestoredStateKeepsItsValuesWhenTheHostSetsTheProgramAgain)
{
    Brv720Processor first;
    int warm = -1;
    for (int i = 0; i < first.getNumPrograms(); ++i)
        if (first.getProgramName (i) == "Warm Vox")
            warm = i;
    first.setCurrentProgram (warm);
    first.parameters().getParameter ("drive")->setValueNotifyingHost (0.9f);
    // Still Warm Vox after drive moved, so this is what the restored processor must report.
    const int seen = first.getCurrentProgram();
    juce::MemoryBlock state;
    first.getStateInformation (state);

    Brv720Processor second;
    second.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (second.getCurrentProgram(), seen);
    // What the framework's VST3 program parameter does when a host sets it.
    if (second.getCurrentProgram() != seen)
        second.setCurrentProgram (seen);
    // The restored drive must survive that, not be reset to the preset's.
    EXPECT_FLOAT_EQ (second.parameters().getParameter ("drive")->getValue(), first.parameters().getParameter ("drive")->getValue());
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        Set in, out;
        bool accepted;
    };
    const Row rows[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::disabled(), Set::disabled(), false },
    };
    Brv720Processor processor;
    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), row.accepted)
            << row.in.getDescription() << " -> " << row.out.getDescription();
    }
}

TEST (BlockFrame, ControllersReachMidiLearnEvenInAnEmptyBlock)
{
    ProcessorFixture f;
    // Two channels, zero samples.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    f.processor.processBlock (empty, midi);
    // The controller's value reaches MIDI learn though no audio ran.
    EXPECT_EQ (f.processor.midiLearnMap().takePendingValue (7), 100);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (f.processor.meterLevel (i), 0.0f);
}

TEST (BlockFrame, OnlyControllerChangesOnAnyChannelAreHandedOver)
{
    ProcessorFixture f;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (6, 20, 33), 0);   // status 0xB5
    midi.addEvent (juce::MidiMessage::noteOn (1, 21, (juce::uint8) 90), 1);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 0x2000), 2);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 22, 10), 3);
    // Same controller as the event at 3; the value that remains is 11.
    midi.addEvent (juce::MidiMessage::controllerEvent (16, 22, 11), 60); // the later one is left
    f.process (64, midi);

    auto& learn = f.processor.midiLearnMap();
    EXPECT_EQ (learn.takePendingValue (20), 33);
    EXPECT_EQ (learn.takePendingValue (22), 11);
    // Both values taken above are gone, and note, pitch wheel and nothing else left anything:
    // every controller now reads -1.
    for (int cc = 0; cc < 128; ++cc)
        EXPECT_EQ (learn.takePendingValue (cc), -1) << "controller " << cc;
}

TEST (BlockFrame, MonoFullScaleDcIsFollowedWithin300msAndPublishedOnBothSides)
{
    ProcessorFixture f (48000.0, 1);
    f.set ("pre_in", 0.0f);
    f.set ("eq_in", 0.0f);
    // 48000 × 3 / 10 / 480 = 30 blocks of 480 samples, 300 ms.
    const int blocks300ms = 48000 * 3 / 10 / 480;
    for (int b = 0; b < blocks300ms; ++b)
        f.processConstant (480, 1.0f);
    // Within 1 % of full scale after 300 ms.
    EXPECT_GE (f.processor.meterLevel (0), 0.99f);
    EXPECT_LT (f.processor.meterLevel (0), 0.991f);
    // A mono signal is published on both meters of a pair.
    EXPECT_EQ (f.processor.meterLevel (1), f.processor.meterLevel (0));
    EXPECT_EQ (f.processor.meterLevel (3), f.processor.meterLevel (2));
}

TEST (BlockFrame, ChannelsBeyondTheSecondAreUntouched)
{
    ProcessorFixture f (48000.0, 4);
    juce::AudioBuffer<float> buffer (4, 256);
    // Fixed seed, so the same input on every run.
    juce::Random random (7);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    f.processor.processBlock (buffer, midi);

    for (int c = 2; c < 4; ++c)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), 256 * sizeof (float)), 0);
    EXPECT_NE (std::memcmp (buffer.getReadPointer (0), original.getReadPointer (0), 256 * sizeof (float)), 0);
    // Processing ran: channel 0 changed and the meter at 1 shows signal.
    EXPECT_GT (f.processor.meterLevel (1), 0.0f);
}
