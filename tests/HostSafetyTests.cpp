// What hosts and their project files may throw at the processor: disguised deep XML, values
// that are not finite, raw MIDI bytes, switches at odd positions, a bypass button, and output
// that overflows.
#include "ProcessorFixture.h"
#include "StateFixture.h"

#include "dsp/StereoPath.h"
#include "stress/StressRoutine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>

using namespace state;
using stress::repeated;

namespace
{
void fillSine (juce::AudioBuffer<float>& buffer, int start, double frequency, double rate, float amplitude)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, amplitude * static_cast<float> (std::sin (2.0 * std::numbers::pi * frequency * (start + i) / rate)));
}

// As hosts and wrappers set a value: straight on the parameter, then its listeners.
void setAsHost (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.setValue (value);
    parameter.sendValueChangedMessageToListeners (value);
}

float largestStep (const std::vector<float>& samples)
{
    float largest = 0.0f;
    for (size_t i = 1; i < samples.size(); ++i)
        largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));
    return largest;
}
} // namespace

// Each of these documents nests far deeper than the stack allows, with its closing tags hidden
// where the reader never looks for them. None may be read, and none may change anything.
TEST (HostileState, DisguisedDeepNestingIsRefused)
{
    const int deep = 100060;
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        { "closing tags in a processing instruction", "<BRV720><?p " + repeated ("</x>", 100000) + "?>" + repeated ("<a>", deep) },
        { "balanced closing tags in a DOCTYPE", "<!DOCTYPE BRV720 [" + repeated ("<x></x>", 100000) + "]><BRV720>" + repeated ("<a>", deep) },
        { "closing tags in a comment", "<BRV720><!--" + repeated ("</x>", 100000) + "-->" + repeated ("<a>", deep) },
        { "closing tags in CDATA", "<BRV720><![CDATA[" + repeated ("</x>", 100000) + "]]>" + repeated ("<a>", deep) },
        { "closing tags in a quoted value", "<BRV720 v=\"" + repeated ("</x>", 100000) + "\">" + repeated ("<a>", deep) },
        { "a space before each name", "<BRV720>" + repeated ("< a>", deep) },
        { "over-long UTF-8 for '<'", "<BRV720>" + repeated ("\xc0\xbc" "a>", deep) },
    };

    Brv720Processor p;
    setValue (p, "drive", 3.0f);
    p.midiLearnMap().assign (20, "drive");
    const auto before = save (p);
    for (const auto& c : cases)
    {
        restore (p, stress::wrapText (c.text));
        EXPECT_EQ (save (p), before) << c.name;
    }
}

TEST (HostileState, TheLargestRealStateIsStillRead)
{
    Brv720Processor p;
    for (int cc = 0; cc < 128; ++cc)
        p.midiLearnMap().assign (cc, "p" + juce::String (cc));
    setValue (p, "drive", -5.0f);
    const auto full = save (p);

    Brv720Processor q;
    restore (q, full);
    EXPECT_EQ (q.midiLearnMap().mappings().size(), 128u);
    EXPECT_FLOAT_EQ (valueOf (q, "drive"), -5.0f);
}

// A host may set any normalised value to a switch: it reads back that very value, before and
// after a save and a restore in a new instance, and the switch acts on it as on from 0.5 up.
TEST (HostValues, SwitchesReadBackWhatTheHostSetAndActAtOneHalf)
{
    juce::Random random;
    const float between = 0.21f + 0.58f * random.nextFloat();
    for (const float value : { 0.21f, 0.79f, 0.49f, 0.5f, between })
    {
        Brv720Processor p;
        std::vector<juce::RangedAudioParameter*> switches;
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->isBoolean())
                switches.push_back (ranged);
        ASSERT_GE (switches.size(), 4u); // the two stages' switches, auto gain and the host's bypass
        for (auto* s : switches)
        {
            setAsHost (*s, value);
            EXPECT_EQ (s->getValue(), value) << s->getParameterID() << " at " << value;
            EXPECT_EQ (s->getText (s->getValue(), 16), value >= 0.5f ? "On" : "Off") << s->getParameterID();
        }

        Brv720Processor q;
        restore (q, save (p));
        for (auto* s : switches)
            EXPECT_EQ (q.parameters().getParameter (s->getParameterID())->getValue(), value) << s->getParameterID() << " at " << value;
        EXPECT_EQ (save (q), save (p)) << value;
    }
    Brv720Processor p;
    auto* in = p.parameters().getParameter ("pre_in");
    EXPECT_EQ (in->getValueForText ("on"), 1.0f);
    EXPECT_EQ (in->getValueForText ("0"), 0.0f);
}

// What a switch between the ends does to the sound: exactly what on does from 0.5 up, and what
// off does below.
TEST (HostValues, ASwitchBetweenTheEndsSoundsAsOnOrOff)
{
    const auto run = [] (float preIn) {
        ProcessorFixture f;
        f.set ("drive", 12.0f);
        setAsHost (*f.processor.parameters().getParameter ("pre_in"), preIn);
        std::vector<float> out;
        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> b (2, 256);
            fillSine (b, block * 256, 220.0, 48000.0, 0.5f);
            juce::MidiBuffer midi;
            f.processor.processBlock (b, midi);
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + 256);
        }
        return out;
    };
    EXPECT_EQ (run (0.5f), run (1.0f));
    EXPECT_EQ (run (0.628f), run (1.0f));
    EXPECT_EQ (run (0.49f), run (0.0f));
    EXPECT_NE (run (0.0f), run (1.0f));
}

// NaN set straight on parameter objects (an infinity is clamped to an end of the range by the
// parameter itself, a NaN passes every clamp): every block sounds exactly as if the last finite
// values had stayed, so nothing is poisoned once valid values return.
TEST (HostValues, NonFiniteValuesAreReplacedByTheLastFiniteOnes)
{
    ProcessorFixture poisoned, clean;
    for (auto* f : { &poisoned, &clean })
    {
        f->set ("drive", 6.0f);
        f->set ("mix", 70.0f);
        f->set ("lf_gain", 4.0f);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int block = 0; block < 40; ++block)
    {
        if (block >= 10 && block < 20)
            for (const char* id : { "drive", "mix", "lf_gain", "hf_freq", "pre_in", "sat" })
                setAsHost (*poisoned.processor.parameters().getParameter (id), nan);
        if (block == 20)
            for (const char* id : { "drive", "mix", "lf_gain", "hf_freq", "pre_in", "sat" })
            {
                setAsHost (*poisoned.processor.parameters().getParameter (id), clean.processor.parameters().getParameter (id)->getValue());
            }

        juce::AudioBuffer<float> a (2, 256), b (2, 256);
        fillSine (a, block * 256, 220.0, 48000.0, 0.5f);
        fillSine (b, block * 256, 220.0, 48000.0, 0.5f);
        juce::MidiBuffer midi;
        poisoned.processor.processBlock (a, midi);
        clean.processor.processBlock (b, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "block " << block << " sample " << i;
    }
}

TEST (HostValues, AValueThatIsNotANumberIsSavedAsTheDefault)
{
    Brv720Processor p;
    setValue (p, "hpf", 150.0f);
    setAsHost (*p.parameters().getParameter ("drive"), std::numeric_limits<float>::quiet_NaN());
    const auto xml = juce::AudioProcessor::getXmlFromBinary (save (p).getData(), static_cast<int> (save (p).getSize()));
    ASSERT_NE (xml, nullptr);
    const auto* drive = xml->getChildByAttribute ("id", "drive");
    ASSERT_NE (drive, nullptr);
    EXPECT_EQ (drive->getDoubleAttribute ("value", -1.0), 0.0) << drive->toString();
    EXPECT_FLOAT_EQ (static_cast<float> (xml->getChildByAttribute ("id", "hpf")->getDoubleAttribute ("value")), 150.0f);
}

TEST (HostValues, ControllerValueBytesAreMaskedToSevenBits)
{
    ProcessorFixture f;
    juce::MidiBuffer midi;
    const juce::uint8 raw[] = { 0xB0, 20, 200 };
    midi.addEvent (raw, 3, 0);
    f.process (16, midi);
    EXPECT_EQ (f.processor.midiLearnMap().takePendingValue (20), 200 & 0x7F);
}

// A finite input can overflow to an infinite output; the output meter must not stay there.
TEST (HostValues, AnInfiniteOutputDoesNotStickInTheMeter)
{
    ProcessorFixture f;
    f.set ("lf_gain", 15.0f);
    f.set ("hf_gain", 15.0f);
    f.set ("drive", 18.0f);
    f.set ("pre_in", 0.0f);
    f.processConstant (4096, 0.0f); // the switch's fade settles: the input goes straight to the shelves
    f.processConstant (64, 3.0e38f);
    // The shelves ring out from there for a long while, at levels that are finite again.
    for (int block = 0; block < 20; ++block)
        f.processConstant (512, 0.01f);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (std::isfinite (f.processor.meterLevel (i))) << "meter " << i;
}

TEST (HostValues, EveryKernelCopyLeavesFiniteMeters)
{
    for (const auto& kernel : kav::engine::stereo::kernels())
    {
        kav::engine::ParameterSnapshot snapshot;
        snapshot.lfGainDb = 15.0;
        snapshot.hfGainDb = 15.0;
        snapshot.preIn = false;
        kav::engine::PreampStage preamp;
        kav::engine::EqualiserStage equaliser;
        kav::engine::SmoothedEq smoothed;
        std::array<kav::engine::PreampChannelState, 2> pre {};
        std::array<kav::engine::EqChannelState, 2> eq {};
        eq[0].eqMix = eq[1].eqMix = 1.0;
        preamp.prepare (snapshot, 48000.0);
        for (int i = 0; i < 40; ++i)
            equaliser.prepare (smoothed, snapshot, 48000.0);
        std::vector<float> left (64, 3.0e38f), right (64, -3.0e38f);
        std::array<float, 2> in {}, out {};
        kernel.run ({ preamp.settings(), equaliser.settings(), pre, eq, left.data(), right.data(), 64, 0.001f, in, out });
        EXPECT_TRUE (std::isfinite (out[0]) && std::isfinite (out[1])) << kernel.name;
    }
}

TEST (Bypass, IsTheHostsBypassParameter)
{
    Brv720Processor p;
    auto* bypass = p.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_TRUE (p.getParameters().contains (bypass));
    EXPECT_EQ (bypass->getName (16), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);
    // The effect's own parameters keep their host indices.
    EXPECT_EQ (p.getParameters().indexOf (bypass), 16);
}

// Bypass on and off on a 100 Hz sine through a driven, boosted chain, by the parameter and by
// the host's bypassed processing, in either quality: the output never jumps by more than the
// sine itself moves.
TEST (Bypass, FadesOutAndBackInWithoutAStep)
{
    const double rate = 48000.0;
    const int block = 128;
    for (const float quality : { 0.0f, 1.0f })
    for (const bool byParameter : { true, false })
    {
        ProcessorFixture f (rate);
        f.set ("quality", quality);
        f.set ("drive", 12.0f);
        f.set ("lf_gain", 12.0f);
        f.set ("output", -6.0f);
        std::vector<float> out, in;
        for (int b = 0; b < 600; ++b)
        {
            const bool bypassed = b >= 100 && b < 400;
            if (byParameter)
                f.processor.getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
            juce::AudioBuffer<float> buffer (2, block);
            fillSine (buffer, b * block, 100.0, rate, 0.5f);
            for (int i = 0; i < block; ++i)
                in.push_back (buffer.getSample (0, i));
            juce::MidiBuffer midi;
            if (bypassed && ! byParameter)
                f.processor.processBlockBypassed (buffer, midi);
            else
                f.processor.processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        // Once faded out the input passes untouched; in HQ, through the oversampling filters
        // that carry the dry signal.
        for (int i = 380 * block; i < 400 * block; ++i)
            if (quality == 0.0f)
                ASSERT_EQ (out[static_cast<size_t> (i)], in[static_cast<size_t> (i)]) << i;
            else
                ASSERT_NEAR (out[static_cast<size_t> (i)], in[static_cast<size_t> (i) - 7], 0.005f) << i;

        // The processed sine is louder than the input: its own largest step is the bound.
        const std::vector<float> settled (out.begin() + 50 * block, out.begin() + 100 * block);
        const float ownStep = std::max (largestStep (settled), largestStep (in));
        const std::vector<float> around (out.begin() + 90 * block, out.end());
        std::printf ("bypass by the %s in %s: largest step %.6f, the sine's own %.6f\n", byParameter ? "parameter" : "host",
                     quality > 0.0f ? "HQ" : "Standard", largestStep (around), ownStep);
        EXPECT_LE (largestStep (around), ownStep * 1.05f);
    }
}

TEST (Bypass, ABoundControllerStillMovesItsParameter)
{
    ProcessorFixture f;
    f.processor.midiLearnMap().assign (21, "drive");
    f.processor.getBypassParameter()->setValueNotifyingHost (1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 127), 0);
    f.process (64, midi);
    f.processor.timerCallback();
    EXPECT_FLOAT_EQ (f.get ("drive"), 18.0f);
}
