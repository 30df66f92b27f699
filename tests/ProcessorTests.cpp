#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ParameterRow
{
    const char* id;
    const char* name;
    bool isSwitch;
    float min, max, def;
    const char* label;
    float skewCentre;
};

const ParameterRow parameterTable[] = {
    { "pre_in", "In", true, 0, 1, 1, "", 0 },
    { "drive", "Drive", false, -18, 18, 0, "dB", 0 },
    { "mix", "Mix", false, 0, 100, 100, "%", 0 },
    { "output", "Output", false, -18, 6, 0, "dB", 0 },
    { "eq_in", "Eq", true, 0, 1, 1, "", 0 },
    { "hpf", "Hpf", false, 20, 300, 20, "Hz", 80 },
    { "lf_freq", "Lf Freq", false, 40, 700, 120, "Hz", 150 },
    { "lf_gain", "Lf Gain", false, -15, 15, 0, "dB", 0 },
    { "lf_q", "Lf Q", false, 0.3f, 3, 0.7f, "", 0 },
    { "mid_freq", "Mid Freq", false, 500, 7000, 1500, "Hz", 1800 },
    { "mid_gain", "Mid Gain", false, -15, 15, 0, "dB", 0 },
    { "mid_q", "Mid Q", false, 0.3f, 4, 0.7f, "", 0 },
    { "hf_freq", "Hf Freq", false, 3200, 15000, 8000, "Hz", 8000 },
    { "hf_gain", "Hf Gain", false, -15, 15, 0, "dB", 0 },
    { "hf_q", "Hf Q", false, 0.3f, 3, 0.7f, "", 0 },
    { "sat", "Sat", false, 0, 12, 0, "dB", 0 },
};
} // namespace

TEST (ParameterSet, MatchesTheTableInHostOrder)
{
    Brv720Processor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 17) << "the sixteen, then the host's bypass";

    for (int i = 0; i < 16; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->isAutomatable(), true);
        EXPECT_EQ (p->isBoolean(), row.isSwitch);
        if (row.isSwitch)
        {
            EXPECT_EQ (p->getDefaultValue(), 1.0f);
            continue;
        }
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.min);
        EXPECT_EQ (range.end, row.max);
        EXPECT_EQ (range.interval, 0.0f);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (p->getDefaultValue()), row.def);
        EXPECT_FLOAT_EQ (processor.parameters().getRawParameterValue (row.id)->load(), row.def) << "a fresh processor holds the default";
        if (row.skewCentre > 0)
            EXPECT_NEAR (range.convertFrom0to1 (0.5f), row.skewCentre, row.skewCentre * 1e-5f);
        else
            EXPECT_EQ (range.skew, 1.0f);
    }
}

TEST (ParameterSet, SkewsAreThoseOfTheirCentres)
{
    Brv720Processor processor;
    const std::pair<const char*, float> skews[] = { { "hpf", 0.45f }, { "lf_freq", 0.39f }, { "mid_freq", 0.43f }, { "hf_freq", 0.77f } };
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
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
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
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    f.processor.processBlock (empty, midi);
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
    midi.addEvent (juce::MidiMessage::controllerEvent (16, 22, 11), 60); // the later one is left
    f.process (64, midi);

    auto& learn = f.processor.midiLearnMap();
    EXPECT_EQ (learn.takePendingValue (20), 33);
    EXPECT_EQ (learn.takePendingValue (22), 11);
    for (int cc = 0; cc < 128; ++cc)
        EXPECT_EQ (learn.takePendingValue (cc), -1) << "controller " << cc;
}

TEST (BlockFrame, MonoFullScaleDcIsFollowedWithin300msAndPublishedOnBothSides)
{
    ProcessorFixture f (48000.0, 1);
    f.set ("pre_in", 0.0f);
    f.set ("eq_in", 0.0f);
    const int blocks300ms = 48000 * 3 / 10 / 480;
    for (int b = 0; b < blocks300ms; ++b)
        f.processConstant (480, 1.0f);
    EXPECT_GE (f.processor.meterLevel (0), 0.99f);
    EXPECT_LT (f.processor.meterLevel (0), 0.991f);
    EXPECT_EQ (f.processor.meterLevel (1), f.processor.meterLevel (0));
    EXPECT_EQ (f.processor.meterLevel (3), f.processor.meterLevel (2));
}

TEST (BlockFrame, ChannelsBeyondTheSecondAreUntouched)
{
    ProcessorFixture f (48000.0, 4);
    juce::AudioBuffer<float> buffer (4, 256);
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
    EXPECT_GT (f.processor.meterLevel (1), 0.0f);
}
