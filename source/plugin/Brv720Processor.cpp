#include "plugin/Brv720Processor.h"

#include "plugin/Preset.h"
#include "plugin/StateDocument.h"

#include <cmath>
#include <utility>

namespace
{
// Time constant of the level followers: a step is followed to within 1 % in 300 ms.
constexpr double meterTimeConstant = 0.06514417228548777;
constexpr int timerIntervalMs = 33;
// How long the paths crossfade when the quality changes.
constexpr double switchSeconds = 0.02;

constexpr const char* midiLearnTag = "MidiLearn";
constexpr const char* mapTag = "Map";
constexpr const char* programAttribute = "program";

const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const char* tag)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

juce::XmlElement* findChildIgnoringCase (juce::XmlElement& parent, const char* tag)
{
    return const_cast<juce::XmlElement*> (findChildIgnoringCase (std::as_const (parent), tag));
}

float meterCoefficient (double sampleRate) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * meterTimeConstant)));
}

// An on/off parameter that keeps the normalised value a host set and is on from 0.5 up, as the
// framework's own boolean parameter is: a host reads back what it set, and a saved state, which
// writes that value, restores it.
class Switch final : public juce::RangedAudioParameter
{
public:
    Switch (const juce::String& id, const juce::String& parameterName, bool defaultOn)
        : juce::RangedAudioParameter (juce::ParameterID { id, 1 }, parameterName), onByDefault (defaultOn), value (defaultOn ? 1.0f : 0.0f)
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }
    float getValue() const override { return value.load(); }
    void setValue (float newValue) override
    {
        // A value that is not a number says nothing about on or off.
        if (! std::isnan (newValue))
            value.store (juce::jlimit (0.0f, 1.0f, newValue));
    }
    float getDefaultValue() const override { return onByDefault ? 1.0f : 0.0f; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float v, int maximumLength) const override
    {
        return juce::String (v >= 0.5f ? "On" : "Off").substring (0, maximumLength);
    }
    float getValueForText (const juce::String& text) const override
    {
        const auto t = text.trim().toLowerCase();
        if (t == "on" || t == "yes" || t == "true")
            return 1.0f;
        if (t == "off" || t == "no" || t == "false")
            return 0.0f;
        return t.getIntValue() != 0 ? 1.0f : 0.0f;
    }

private:
    // Continuous, so that the tree keeps the value as set rather than snapping it to an end.
    const juce::NormalisableRange<float> range { 0.0f, 1.0f };
    const bool onByDefault;
    std::atomic<float> value;
};

float follow (float level, float k, float x) noexcept
{
    const float next = level + k * (std::abs (x) - level);
    // A non-finite sample must not leave the meter stuck for good.
    return std::isfinite (next) ? next : 0.0f;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout Brv720Processor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (size_t i = 0; i <= kav::engine::numParameters; ++i)
    {
        // The host's bypass, after the effect's first parameters so that every index hosts have
        // saved stays.
        if (i == kav::engine::hostBypassIndex)
            layout.add (std::make_unique<Switch> ("bypass", "Bypass", false));
        if (i == kav::engine::numParameters)
            break;
        const auto& p = kav::engine::parameters[i];
        const auto id = juce::String (p.id.data(), p.id.size());
        const auto name = juce::String (p.name.data(), p.name.size());
        if (p.isSwitch)
        {
            layout.add (std::make_unique<Switch> (id, name, p.defaultValue >= 0.5f));
            continue;
        }
        if (! p.choices.empty())
        {
            juce::StringArray choices;
            for (const auto& choice : p.choices)
                choices.add (juce::String (choice.data(), choice.size()));
            layout.add (std::make_unique<juce::AudioParameterChoice> (
                juce::ParameterID { id, 1 }, name, choices, static_cast<int> (p.defaultValue),
                juce::AudioParameterChoiceAttributes().withAutomatable (p.automatable)));
            continue;
        }
        juce::NormalisableRange<float> range (p.min, p.max);
        if (p.skewCentre > 0.0f)
            range.setSkewForCentre (p.skewCentre);
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, range, p.defaultValue,
            juce::AudioParameterFloatAttributes().withLabel (juce::String (p.unit.data(), p.unit.size())).withAutomatable (p.automatable)));
    }
    return layout;
}

Brv720Processor::Brv720Processor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, "BRV720", createLayout())
{
    for (size_t i = 0; i < rawValues.size(); ++i)
    {
        const auto id = kav::engine::parameters[i].id;
        rawValues[i] = parameterTree.getRawParameterValue (juce::String (id.data(), id.size()));
        lastFiniteValues[i] = rawValues[i]->load();
    }
    bypass = parameterTree.getParameter ("bypass");
    quality = dynamic_cast<juce::AudioParameterChoice*> (parameterTree.getParameter ("quality"));
    kMeter = meterCoefficient (sampleRate);
    compare.restore (*this, nullptr);
    startTimer (timerIntervalMs);
}

Brv720Processor::~Brv720Processor()
{
    // Hosts may destroy the processor on a thread of their own while the message thread runs
    // this processor's timer or the parameter tree's own. Holding the message thread until every
    // member is gone waits for a callback already under way and lets no other one start.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && ! juce::MessageManager::existsAndIsCurrentThread())
        destructionLock.emplace();
    stopTimer();
}

const juce::String Brv720Processor::getName() const { return JucePlugin_Name; }

void Brv720Processor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    kMeter = meterCoefficient (sampleRate);
    live = {};
    smoothedEq = {};
    liveHq = quality->getIndex() > 0;
    switchDone = switchFrames;
    reportLatency();
}

void Brv720Processor::startSettled() noexcept
{
    takeSnapshot();
    smoothedEq = kav::engine::EqualiserStage::targets (snapshot, sampleRate);
    preamp.prepare (snapshot, sampleRate);
    equaliser.prepare (smoothedEq, snapshot, sampleRate);
    for (auto& channel : live.preamp)
    {
        channel.preMix = preamp.settings().preTarget;
        channel.wetMix = preamp.settings().mixTarget;
    }
    for (auto& channel : live.eq)
        channel.eqMix = equaliser.settings().eqTarget;
}

void Brv720Processor::takeSnapshot() noexcept
{
    for (size_t i = 0; i < lastFiniteValues.size(); ++i)
        if (const float v = rawValues[i]->load(); std::isfinite (v))
            lastFiniteValues[i] = v;
    snapshot = kav::engine::ParameterSnapshot::fromValues (lastFiniteValues);
}

void Brv720Processor::reportLatency()
{
    // The HQ path's filters delay the signal; hosts that compensate for delays learn of it when
    // the quality changes, and only then.
    setLatencySamples (quality->getIndex() > 0 ? kav::engine::stereo::oversampledLatency : 0);
}

void Brv720Processor::reportProgram()
{
    // A host that shows the current program learns when the values come to match another one.
    const int matching = kav::engine::matchingPreset (*this, kav::engine::factoryPresets());
    if (matching >= 0)
        lastProgram = matching;
    if (const int current = lastProgram.load(); current != reportedProgram)
    {
        reportedProgram = current;
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
    }
}

void Brv720Processor::releaseResources() {}

void Brv720Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    process (buffer, midi, false);
}

void Brv720Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    process (buffer, midi, true);
}

juce::AudioProcessorParameter* Brv720Processor::getBypassParameter() const
{
    // An LV2 host bypasses through its "enabled" port. Given a bypass parameter, the framework's
    // LV2 wrapper would copy that port into it at every block and report each copy to the host;
    // without one it calls processBlockBypassed, which fades the same way.
    return wrapperType == wrapperType_LV2 ? nullptr : bypass;
}

void Brv720Processor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool hostBypassed) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int numProcessed = std::min (numChannels, 2);

    // Controller changes on any channel go to MIDI learn, even when there is no audio.
    for (const auto event : midi)
    {
        if (event.numBytes < 3)
            continue;
        const auto* bytes = event.data;
        // Raw MIDI may carry a data byte of 128 or more; a controller value has seven bits.
        if ((bytes[0] & 0xF0) == 0xB0 && bytes[1] < 128)
            midiLearn.handleController (bytes[1], bytes[2] & 0x7F);
    }

    if (numChannels < 1 || numSamples < 1)
        return;

    takeSnapshot();

    // Bypassed, both stages fade out through their switches' crossfades and then pass the input
    // through untouched. Leaving bypass once they have faded out starts them again from cleared
    // filters and followers, as after a preparation, so they fade in instead of resuming state
    // from long ago; leaving it in mid-fade simply turns the fades round.
    const bool bypassed = hostBypassed || bypass->getValue() >= 0.5f;
    constexpr double fadedOut = 0.000001;
    if (bypassed)
    {
        snapshot.preIn = false;
        snapshot.eqIn = false;
    }
    else if (wasBypassed && live.preamp[0].preMix <= fadedOut && live.preamp[1].preMix <= fadedOut
             && live.eq[0].eqMix <= fadedOut && live.eq[1].eqMix <= fadedOut)
    {
        // The HQ path's filters carry the dry signal too, so they keep running.
        live.preamp = {};
        live.eq = {};
        smoothedEq = {};
    }
    wasBypassed = bypassed;

    // A change of quality crossfades from the path that ran to the other. The outgoing one goes
    // on with a copy of its state; the incoming one takes over the stages' state as it is, and the
    // HQ path's filters start from silence, while its share is still small.
    if (const bool hq = snapshot.quality > 0; hq != liveHq)
    {
        outgoing = live;
        if (hq)
            live.oversampled = {};
        liveHq = hq;
        switchFrames = std::max (1, static_cast<int> (std::lround (switchSeconds * sampleRate)));
        switchDone = 0;
    }

    preamp.prepare (snapshot, sampleRate, numSamples);
    equaliser.prepare (smoothedEq, snapshot, sampleRate);

    float* const left = buffer.getWritePointer (0);
    float* const right = numProcessed == 2 ? buffer.getWritePointer (1) : nullptr;
    const auto tapped = tap.wanted();
    if (tapped == kav::engine::SampleTap::Source::input)
        tap.push (left, right, numSamples);
    runPaths (left, right, numSamples);
    if (tapped == kav::engine::SampleTap::Source::output)
        tap.push (left, right, numSamples);

    const bool stereo = numChannels > 1;
    meterLevels[0].store (live.inputFollower[0], std::memory_order_relaxed);
    meterLevels[1].store (stereo ? live.inputFollower[1] : live.inputFollower[0], std::memory_order_relaxed);
    meterLevels[2].store (live.outputFollower[0], std::memory_order_relaxed);
    meterLevels[3].store (stereo ? live.outputFollower[1] : live.outputFollower[0], std::memory_order_relaxed);
}

void Brv720Processor::runPaths (float* left, float* right, int frames) noexcept
{
    if (switchDone >= switchFrames)
    {
        runPath (liveHq, live, left, right, 0, frames);
        return;
    }
    float* const oldLeft = switchScratch.data();
    float* const oldRight = right != nullptr ? switchScratch.data() + switchPiece : nullptr;
    for (int start = 0; start < frames; start += switchPiece)
    {
        const int n = std::min (switchPiece, frames - start);
        std::copy_n (left + start, n, oldLeft);
        if (right != nullptr)
            std::copy_n (right + start, n, oldRight);
        runPath (! liveHq, outgoing, oldLeft, oldRight, start, n);
        runPath (liveHq, live, left + start, right != nullptr ? right + start : nullptr, start, n);
        // Both paths carry the same signal: a linear crossfade keeps its level.
        for (int i = 0; i < n; ++i)
        {
            const float t = std::min (1.0f, static_cast<float> (switchDone + i + 1) / static_cast<float> (switchFrames));
            left[start + i] = oldLeft[i] + t * (left[start + i] - oldLeft[i]);
            if (right != nullptr)
                right[start + i] = oldRight[i] + t * (right[start + i] - oldRight[i]);
        }
        switchDone = std::min (switchFrames, switchDone + n);
    }
}

void Brv720Processor::runPath (bool hq, PathState& state, float* left, float* right, int first, int frames) noexcept
{
    const kav::engine::stereo::Block block { preamp.settings(), equaliser.settings(), state.preamp, state.eq, left, right, frames, kMeter,
                                             state.inputFollower, state.outputFollower, first };
    if (hq)
    {
        kav::engine::stereo::processOversampled (block, state.oversampled);
        return;
    }
    if (right != nullptr && kav::engine::stereo::canProcess (block))
    {
        kav::engine::stereo::process (block);
        return;
    }

    // The reference path: each channel on its own through the stages' per-sample steps.
    for (size_t c = 0; c < (right != nullptr ? 2u : 1u); ++c)
    {
        auto* samples = c == 0 ? left : right;
        auto& preampState = state.preamp[c];
        auto& eqState = state.eq[c];
        float inLevel = state.inputFollower[c];
        float outLevel = state.outputFollower[c];

        for (int i = 0; i < frames; ++i)
        {
            const float x = samples[i];
            inLevel = follow (inLevel, kMeter, x);
            double v = preamp.step (static_cast<double> (x), preampState, first + i);
            v = equaliser.step (v, eqState);
            const auto y = static_cast<float> (v);
            outLevel = follow (outLevel, kMeter, y);
            samples[i] = y;
        }

        state.inputFollower[c] = inLevel;
        state.outputFollower[c] = outLevel;
    }
}

double Brv720Processor::getTailLengthSeconds() const { return 0.0; }
bool Brv720Processor::acceptsMidi() const { return true; }
bool Brv720Processor::producesMidi() const { return false; }
bool Brv720Processor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* Brv720Processor::createEditor()
{
    return makeBrv720Editor (*this);
}

bool Brv720Processor::hasEditor() const { return true; }
// The factory presets are the host's programs, in the browser's order.
int Brv720Processor::getNumPrograms() { return static_cast<int> (kav::engine::factoryPresets().size()); }

int Brv720Processor::getCurrentProgram()
{
    // The preset the values match, as the panel names it; once they are changed, still the
    // one they came from, as the panel marks it.
    const int matching = kav::engine::matchingPreset (*this, kav::engine::factoryPresets());
    return matching >= 0 ? matching : lastProgram.load();
}

void Brv720Processor::setCurrentProgram (int index)
{
    const auto& presets = kav::engine::factoryPresets();
    if (! juce::isPositiveAndBelow (index, static_cast<int> (presets.size())))
        return;
    lastProgram = index;
    kav::engine::applyPreset (*this, presets[static_cast<size_t> (index)]);
}

const juce::String Brv720Processor::getProgramName (int index)
{
    const auto& presets = kav::engine::factoryPresets();
    return juce::isPositiveAndBelow (index, static_cast<int> (presets.size())) ? presets[static_cast<size_t> (index)].name : juce::String();
}

void Brv720Processor::changeProgramName (int, const juce::String&) {}

void Brv720Processor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameterTree.copyState();
    settleForRestore (state);
    auto root = state.createXml();
    // The program the host last saw, so that a host that sets it again after restoring this
    // state finds it current and lays no preset over the restored values.
    root->setAttribute (programAttribute, getCurrentProgram());
    compare.write (*root);
    auto* learn = root->createNewChildElement (midiLearnTag);
    for (const auto& mapping : midiLearn.mappings())
    {
        auto* map = learn->createNewChildElement (mapTag);
        map->setAttribute ("cc", mapping.cc);
        map->setAttribute ("param", mapping.paramId);
    }
    copyXmlToBinary (*root, destination);
}

void Brv720Processor::settleForRestore (juce::ValueTree& state) const
{
    // A restore passes every value through the parameter's normalised range and back, twice,
    // which can move a skewed value by a few units in the last place. Writing the value that a
    // restore reproduces (the restore keeps a value that it finds approximately equal) makes
    // saving a restored state give the very same bytes, as hosts that compare states expect.
    for (auto child : state)
    {
        auto* parameter = parameterTree.getParameter (child.getProperty ("id").toString());
        if (parameter == nullptr || ! child.hasProperty ("value"))
            continue;
        const auto restoreOf = [parameter] (float v) {
            const float once = parameter->convertFrom0to1 (parameter->convertTo0to1 (v));
            return parameter->convertFrom0to1 (parameter->convertTo0to1 (once));
        };
        auto value = static_cast<float> (child.getProperty ("value"));
        // A host may have set a value that is not a number. A restore would read it as missing,
        // that is as the default, so that is what is saved (writing it as text is not defined).
        if (std::isnan (value))
            value = parameter->convertFrom0to1 (parameter->getDefaultValue());
        for (int i = 0; i < 8 && ! juce::approximatelyEqual (restoreOf (value), value); ++i)
            value = restoreOf (value);
        child.setProperty ("value", value, nullptr);
    }
}

void Brv720Processor::announceParameterValues()
{
    // A restore tells the host only about the values that it changed, yet a host may hold
    // copies of the others that were never right: an LV2 host knows a patch property only from
    // what it set or was last told. So every value is announced, at once and on the thread
    // that restores: the LV2 wrapper keeps the news for its next run, when it sends them to the
    // host, and the VST3 wrapper drops news that comes while it sets a state (it reads the
    // values back itself), so the host takes none of them for an edit.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void Brv720Processor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto root = kav::engine::readStateDocument (data, sizeInBytes);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (parameterTree.state.getType().toString()))
        return;

    // The live parameter tree never holds the bindings: they live in the MIDI-learn map, and
    // the next save writes them exactly once.
    juce::XmlElement parameters (*root);
    // A preset (a named document, as preset files and the LV2 factory presets are written)
    // carries sounds: not the user's controllers, nor the host's bypass or the quality.
    const bool preset = root->hasAttribute ("name");
    if (! preset)
        lastProgram = juce::jlimit (0, getNumPrograms() - 1, kav::engine::readIntAttribute (*root, programAttribute, 0));
    // Whatever the case of the root's name, the tree keeps its own type, so saves stay "BRV720".
    parameters.setTagName (parameterTree.state.getType().toString());
    // A preset's name and group describe the file, not the instance's state.
    parameters.removeAllAttributes();
    while (auto* learn = findChildIgnoringCase (parameters, midiLearnTag))
        parameters.removeChildElement (learn, true);
    while (auto* ab = findChildIgnoringCase (parameters, kav::engine::Compare::tag))
        parameters.removeChildElement (ab, true);
    // A value that is not a number would pass every range limit and silence the audio; the
    // parameter is restored as if the value were missing, to its default.
    for (auto* param : parameters.getChildIterator())
        if (param->hasAttribute ("value") && std::isnan (param->getDoubleAttribute ("value")))
            param->removeAttribute ("value");
    // The tree restores a parameter that the document does not name (one added since a state was
    // saved) to its default; a preset leaves those that it never holds as they are.
    for (auto* parameter : getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (parameter);
        const bool neverInPresets = parameter == bypass || ! parameter->isAutomatable()
                                    || kav::engine::keptWhenUnnamed (ranged->getParameterID());
        if (preset && neverInPresets && parameters.getChildByAttribute ("id", ranged->getParameterID()) == nullptr)
        {
            auto* kept = parameters.createNewChildElement ("PARAM");
            kept->setAttribute ("id", ranged->getParameterID());
            kept->setAttribute ("value", ranged->convertFrom0to1 (ranged->getValue()));
        }
    }
    parameterTree.replaceState (juce::ValueTree::fromXml (parameters));
    announceParameterValues();
    // A preset loads into the live side and leaves the other as it is; a whole state brings
    // both, or, saved before there were two, the other equal to the live one.
    if (! preset)
        compare.restore (*this, findChildIgnoringCase (*root, kav::engine::Compare::tag));

    const auto* learn = findChildIgnoringCase (*root, midiLearnTag);
    // Loading a preset from a host's preset menu leaves the bindings as they are.
    if (learn == nullptr && preset)
    {
        midiLearn.cancel();
        return;
    }
    std::vector<kav::core::MidiLearn::Mapping> bindings;
    if (learn != nullptr)
    {
        for (const auto* map : learn->getChildIterator())
        {
            if (! map->getTagName().equalsIgnoreCase (mapTag))
                continue;
            const int cc = kav::engine::readIntAttribute (*map, "cc", -1);
            const auto paramId = map->getStringAttribute ("param");
            if (cc < 0 || cc > 127 || paramId.isEmpty())
                continue;
            bindings.push_back ({ cc, paramId });
        }
    }
    midiLearn.replaceAll (bindings);
}

bool Brv720Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

void Brv720Processor::timerCallback()
{
    reportLatency();
    reportProgram();
    midiLearn.applyCapturedController();

    for (int cc = 0; cc < kav::core::MidiLearn::numControllers; ++cc)
    {
        const int v = midiLearn.takePendingValue (cc);
        if (v < 0)
            continue;
        const auto id = midiLearn.paramIdFor (cc);
        if (id.isEmpty())
            continue;
        if (auto* parameter = parameterTree.getParameter (id))
            parameter->setValueNotifyingHost (static_cast<float> (v) / 127.0f);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Brv720Processor();
}
