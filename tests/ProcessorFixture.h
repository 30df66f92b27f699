/*
 * Builds a processor with its buses set and prepared at construction, and wraps the calls tests
 * repeat: setting a parameter in its own units, reading its raw value, and running one block of
 * silence or of a constant through processBlock; alongside it, a listener that turns every host
 * notification into a line of text.
 */
#pragma once

#include "plugin/Brv720Processor.h"

#include <vector>

// A prepared processor with helpers to set parameters in their own units and run blocks.
struct ProcessorFixture
{
    explicit ProcessorFixture (double sampleRate = 48000.0, int channels = 2)
        : numChannels (channels)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        // More than two channels leaves the processor's own layout; the buffers built below still
        // carry that many channels.
        if (channels <= 2)
        {
            processor.setBusesLayout ({ { set }, { set } });
        }
        processor.prepareToPlay (sampleRate, 4096);
    }

    void set (const char* id, float value)
    {
        auto* p = processor.parameters().getParameter (id);
        // Converts from the parameter's units to 0..1 first, and notifies the host so listeners
        // see the change.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Reads the raw value, in the parameter's own units.
    float get (const char* id) { return processor.parameters().getRawParameterValue (id)->load(); }

    juce::AudioBuffer<float> process (int numSamples, juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        // Silence in, so the output is only what the processor adds; the MIDI buffer is the
        // caller's and can be inspected afterwards.
        buffer.clear();
        processor.processBlock (buffer, midi);
        return buffer;
    }

    juce::AudioBuffer<float> processConstant (int numSamples, float value)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    Brv720Processor processor;
    int numChannels;
};

// Records every change and gesture a host would be told about.
struct HostListener : juce::AudioProcessorListener
{
    // Lines start with "change", "begin" or "end" and the parameter index, which tests split on
    // the first space.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { log.add ("change " + juce::String (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { log.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { log.add ("end " + juce::String (index)); }
    juce::StringArray log;
};
