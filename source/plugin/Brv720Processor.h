#pragma once

#include "dsp/EqualiserStage.h"
#include "dsp/Parameters.h"
#include "dsp/PreampStage.h"
#include "dsp/StereoPath.h"
#include "plugin/Compare.h"
#include "plugin/MidiLearn.h"
#include "plugin/SampleTap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

// The effect's audio processor: the parameter set, the signal state of both stages, the four
// meter levels and the MIDI-learn map, with a 33 ms message-thread timer that serves the map.
class Brv720Processor : public juce::AudioProcessor,
                        public juce::Timer
{
public:
    Brv720Processor();
    ~Brv720Processor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& name) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void timerCallback() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // For a render of a file, whose first sample is as much the effect's as any other: after a
    // preparation the switches, the mix and the equaliser's bands stand where the parameters put
    // them, instead of fading and gliding in from bypass as they do for a host. Call it between
    // prepareToPlay and the first block.
    void startSettled() noexcept;

    juce::AudioProcessorValueTreeState& parameters() noexcept { return parameterTree; }
    kav::core::MidiLearn& midiLearnMap() noexcept { return midiLearn; }
    kav::engine::Compare& abCompare() noexcept { return compare; }
    kav::engine::SampleTap& sampleTap() noexcept { return tap; }

    // What the editor keeps for this instance between its openings, on the message thread: it
    // lasts as long as the instance and is no part of the saved state.
    struct EditorMemory
    {
        bool tourSeen = false;
        bool clicksMuted = false;
        int width = 640;
        int height = 880;
        juce::var history; // the panel's undo and redo, as the panel hands it over
        bool curveOpen = false;
        // The unit as the page last drew it at rest (a PNG), the page's own word for how it was
        // framed, and the parameters' values it shows (normalised, in the processor's order, the
        // host's bypass among them).
        struct Picture
        {
            juce::MemoryBlock png;
            juce::String framing;
            std::vector<float> values;
        };
        Picture picture;
    };
    EditorMemory& editorMemory() noexcept { return editor; }
    // Input left, input right, output left, output right; linear, 1.0 = full scale. Each is a
    // reading on its own, so no ordering with other memory is needed.
    float meterLevel (int index) const noexcept { return meterLevels[static_cast<size_t> (index)].load (std::memory_order_relaxed); }

private:
    // Everything a signal path carries from block to block: the stages' channel states, the HQ
    // path's filters and the level followers.
    struct PathState
    {
        std::array<kav::engine::PreampChannelState, 2> preamp {};
        std::array<kav::engine::EqChannelState, 2> eq {};
        kav::engine::stereo::OversampledMemory oversampled;
        std::array<float, 2> inputFollower {};
        std::array<float, 2> outputFollower {};
    };

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool hostBypassed) noexcept;
    // Runs frames first to first + frames of the block through one path, HQ or Standard; right
    // is null for mono.
    void runPath (bool hq, PathState& state, float* left, float* right, int first, int frames) noexcept;
    // The block through the live path, and through the outgoing one while the crossfade between
    // them lasts.
    void runPaths (float* left, float* right, int frames) noexcept;
    void reportLatency();
    // The parameters' values as this block takes them: the last finite value of each.
    void takeSnapshot() noexcept;
    void reportProgram();
    void settleForRestore (juce::ValueTree& state) const;
    void announceParameterValues();

    // Held while the members go when a host destroys the processor on a thread of its own, so
    // that no timer callback runs against them. Declared first, so that it is let go last.
    std::optional<juce::MessageManagerLock> destructionLock;
    juce::AudioProcessorValueTreeState parameterTree;
    std::array<std::atomic<float>, 4> meterLevels {};
    kav::engine::SmoothedEq smoothedEq;
    kav::engine::ParameterSnapshot snapshot;
    double sampleRate = 48000.0;
    float kMeter; // the level followers' coefficient at that rate
    kav::core::MidiLearn midiLearn;
    kav::engine::Compare compare;
    kav::engine::SampleTap tap; // the samples the panel's spectrum reads

    // The path that runs at the quality the parameter asks for, and, for a short crossfade after
    // the quality changes, the one that ran before, on a copy of its state.
    PathState live, outgoing;
    bool liveHq = false;
    int switchFrames = 1; // the crossfade's length
    int switchDone = 1;   // and how far it has come: done when equal
    static constexpr int switchPiece = 256;
    std::array<float, 2 * switchPiece> switchScratch {}; // the outgoing path's output, a piece at a time
    juce::AudioParameterChoice* quality = nullptr;
    EditorMemory editor;
    // The program last chosen by the host or last matched by the values, and the one the host
    // was last told of.
    std::atomic<int> lastProgram { 0 };
    int reportedProgram = 0;

    // Per-block coefficients of the two stages, and the parameters' atomic values looked up
    // once so that the audio thread never searches the tree.
    kav::engine::PreampStage preamp;
    kav::engine::EqualiserStage equaliser;
    std::array<std::atomic<float>*, kav::engine::numParameters> rawValues {};
    // The last finite value of each: a host or wrapper may hand over NaN or infinity, which
    // would otherwise pass every clamp and poison the glides for good.
    std::array<float, kav::engine::numParameters> lastFiniteValues {};

    // Bypass fades the effect out through the switches' crossfades; once it has faded out,
    // leaving bypass starts both stages again from cleared state.
    juce::RangedAudioParameter* bypass = nullptr;
    bool wasBypassed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Brv720Processor)
};

// The processor's editor. The editor's room defines it; the processor knows its editor only
// through this declaration, so that the plug-in builds without the editor's headers.
juce::AudioProcessorEditor* makeBrv720Editor (Brv720Processor& processor);
