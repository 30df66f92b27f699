#include "engine/Brv720Processor.h"

#include "engine/StateDocument.h"
#include "engine/StereoPath.h"
#include "ui/Brv720Editor.h"

#include <cmath>
#include <utility>

namespace
{
// Time constant of the level followers: a step is followed to within 1 % in 300 ms.
constexpr double meterTimeConstant = 0.06514417228548777;
constexpr int timerIntervalMs = 33;

constexpr const char* midiLearnTag = "MidiLearn";
constexpr const char* mapTag = "Map";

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

// An on/off parameter that holds exactly 0 or 1 whatever a host sets, so that a saved state,
// which writes it as 0 or 1, restores the very value the host reads back.
class Switch final : public juce::RangedAudioParameter
{
public:
    Switch (const juce::String& id, const juce::String& parameterName, bool defaultOn)
        : juce::RangedAudioParameter (juce::ParameterID { id, 1 }, parameterName), onByDefault (defaultOn), on (defaultOn)
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }
    float getValue() const override { return on.load() ? 1.0f : 0.0f; }
    void setValue (float newValue) override
    {
        // A value that is not a number says nothing about on or off.
        if (! std::isnan (newValue))
            on.store (newValue >= 0.5f);
    }
    float getDefaultValue() const override { return onByDefault ? 1.0f : 0.0f; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float value, int maximumLength) const override
    {
        return juce::String (value >= 0.5f ? "On" : "Off").substring (0, maximumLength);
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
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    const bool onByDefault;
    std::atomic<bool> on;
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
    for (const auto& p : kav::engine::parameters)
    {
        const auto id = juce::String (p.id.data(), p.id.size());
        const auto name = juce::String (p.name.data(), p.name.size());
        if (p.isSwitch)
        {
            layout.add (std::make_unique<Switch> (id, name, p.defaultValue >= 0.5f));
            continue;
        }
        juce::NormalisableRange<float> range (p.min, p.max);
        if (p.skewCentre > 0.0f)
            range.setSkewForCentre (p.skewCentre);
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, range, p.defaultValue,
            juce::AudioParameterFloatAttributes().withLabel (juce::String (p.unit.data(), p.unit.size()))));
    }
    // The host's bypass, after the effect's own parameters so that their indices stay.
    layout.add (std::make_unique<Switch> ("bypass", "Bypass", false));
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
    kMeter = meterCoefficient (sampleRate);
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
    preampChannels = {};
    eqChannels = {};
    smoothedEq = {};
    inputFollower = {};
    outputFollower = {};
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

    for (size_t i = 0; i < lastFiniteValues.size(); ++i)
        if (const float v = rawValues[i]->load(); std::isfinite (v))
            lastFiniteValues[i] = v;
    snapshot = kav::engine::ParameterSnapshot::fromValues (lastFiniteValues);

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
    else if (wasBypassed && preampChannels[0].preMix <= fadedOut && preampChannels[1].preMix <= fadedOut
             && eqChannels[0].eqMix <= fadedOut && eqChannels[1].eqMix <= fadedOut)
    {
        preampChannels = {};
        eqChannels = {};
        smoothedEq = {};
    }
    wasBypassed = bypassed;

    preamp.prepare (snapshot, sampleRate);
    equaliser.prepare (smoothedEq, snapshot, sampleRate);

    bool processedAsStereo = false;
    if (numProcessed == 2)
    {
        const kav::engine::stereo::Block block { preamp.settings(), equaliser.settings(), preampChannels, eqChannels,
                                                 buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples, kMeter,
                                                 inputFollower, outputFollower };
        processedAsStereo = kav::engine::stereo::canProcess (block);
        if (processedAsStereo)
            kav::engine::stereo::process (block);
    }
    if (! processedAsStereo)
        processChannels (buffer, numProcessed);

    const bool stereo = numChannels > 1;
    meterLevels[0].store (inputFollower[0], std::memory_order_relaxed);
    meterLevels[1].store (stereo ? inputFollower[1] : inputFollower[0], std::memory_order_relaxed);
    meterLevels[2].store (outputFollower[0], std::memory_order_relaxed);
    meterLevels[3].store (stereo ? outputFollower[1] : outputFollower[0], std::memory_order_relaxed);
}

void Brv720Processor::processChannels (juce::AudioBuffer<float>& buffer, int numProcessed) noexcept
{
    const int numSamples = buffer.getNumSamples();
    for (int c = 0; c < numProcessed; ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        auto& preampState = preampChannels[static_cast<size_t> (c)];
        auto& eqState = eqChannels[static_cast<size_t> (c)];
        float inLevel = inputFollower[static_cast<size_t> (c)];
        float outLevel = outputFollower[static_cast<size_t> (c)];

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            inLevel = follow (inLevel, kMeter, x);
            double v = preamp.step (static_cast<double> (x), preampState);
            v = equaliser.step (v, eqState);
            const auto y = static_cast<float> (v);
            outLevel = follow (outLevel, kMeter, y);
            samples[i] = y;
        }

        inputFollower[static_cast<size_t> (c)] = inLevel;
        outputFollower[static_cast<size_t> (c)] = outLevel;
    }
}

double Brv720Processor::getTailLengthSeconds() const { return 0.0; }
bool Brv720Processor::acceptsMidi() const { return true; }
bool Brv720Processor::producesMidi() const { return false; }
bool Brv720Processor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* Brv720Processor::createEditor()
{
    return new Brv720Editor (*this);
}

bool Brv720Processor::hasEditor() const { return true; }
int Brv720Processor::getNumPrograms() { return 1; }
int Brv720Processor::getCurrentProgram() { return 0; }
void Brv720Processor::setCurrentProgram (int) {}
const juce::String Brv720Processor::getProgramName (int) { return {}; }
void Brv720Processor::changeProgramName (int, const juce::String&) {}

void Brv720Processor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameterTree.copyState();
    settleForRestore (state);
    auto root = state.createXml();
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
    // Whatever the case of the root's name, the tree keeps its own type, so saves stay "BRV720".
    parameters.setTagName (parameterTree.state.getType().toString());
    // A preset's name and group describe the file, not the instance's state.
    parameters.removeAllAttributes();
    while (auto* learn = findChildIgnoringCase (parameters, midiLearnTag))
        parameters.removeChildElement (learn, true);
    // A value that is not a number would pass every range limit and silence the audio; the
    // parameter is restored as if the value were missing, to its default.
    for (auto* param : parameters.getChildIterator())
        if (param->hasAttribute ("value") && std::isnan (param->getDoubleAttribute ("value")))
            param->removeAttribute ("value");
    parameterTree.replaceState (juce::ValueTree::fromXml (parameters));
    announceParameterValues();

    const auto* learn = findChildIgnoringCase (*root, midiLearnTag);
    // A preset (a named document, as preset files and the LV2 factory presets are written)
    // carries sounds, not the user's controllers: loading one from a host's preset menu leaves
    // the bindings as they are.
    if (learn == nullptr && root->hasAttribute ("name"))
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
