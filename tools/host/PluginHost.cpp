// brv720_host: loads a built plug-in (VST3 or LV2) through the framework's headless plug-in
// hosting, as a DAW would, and renders an audio file through it, once the plug-in has settled.
//
//   brv720_host PLUGIN IN OUT [--program N] [--set id=value ...] [--block N] [--restore]
//   brv720_host --time PLUGIN BLOCK IN [--set id=value ...]
//   brv720_host --programs PLUGIN
//
// PLUGIN is a VST3 or LV2 bundle's absolute path, or an installed LV2 plug-in's URI.
// The second form prints how many times faster than real time the plug-in processes the
// audio file IN in blocks of BLOCK: the whole file is read into memory first and processed in
// place, block after block, so that the time measured is the plug-in's alone.
//
// Values are in each parameter's own units, handed over as text so that the plug-in's own
// conversion applies; --program chooses one of the plug-in's programs first, as a host's program
// menu does. With --restore the settings travel through the plug-in's state: saved from one
// instance and restored into a fresh one, which renders; the host then sets the program that the
// first instance reported as current, as hosts that keep the program beside the state do.
// Output: 32-bit float WAV. The third form prints the programs the host lists, one a line, then
// the current one's number.

#include "FindPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors_headless/juce_audio_processors_headless.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "brv720_host: %s\n", message.toRawUTF8());
    return 1;
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormatManager& formats, const juce::String& path,
                                                 double rate, int block, juce::String& error)
{
    if (const auto description = describePlugin (formats, path))
        return formats.createPluginInstance (*description, rate, block, error);
    error = "no plug-in found in " + path;
    return nullptr;
}

// The hosted parameter of the plug-in's parameter id: the LV2 hosting names parameters by URI
// (ending in ":" + id), the VST3 hosting by the number the VST3 wrapper derives from the id.
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto vst3Id = juce::String (juce::VST3ClientExtensions::convertJuceParameterId (id, true));
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
        {
            const auto pid = hosted->getParameterID();
            if (pid == id || pid == vst3Id || pid.endsWith (":" + id))
                return p;
        }
    return nullptr;
}

bool applySettings (juce::AudioPluginInstance& plugin, const juce::StringArray& sets)
{
    for (const auto& s : sets)
    {
        auto* p = parameterNamed (plugin, s.upToFirstOccurrenceOf ("=", false, false));
        if (p == nullptr)
        {
            fail ("the plug-in has no parameter " + s);
            return false;
        }
        const auto text = s.fromFirstOccurrenceOf ("=", false, false);
        auto value = p->getValueForText (text);
        // A switch or a list also takes its step number, as plug-in descriptions write them,
        // where its own text conversion knows only its labels.
        const int steps = p->getNumSteps();
        if (p->isDiscrete() && steps > 1 && text.containsOnly ("0123456789") && p->getText (value, 64) != text)
            value = juce::jlimit (0.0f, 1.0f, static_cast<float> (text.getIntValue()) / static_cast<float> (steps - 1));
        p->setValueNotifyingHost (value);
    }
    return true;
}

int timeProcessing (const juce::String& path, int block, const juce::File& input, const juce::StringArray& sets)
{
    juce::AudioFormatManager audioFormats;
    audioFormats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (audioFormats.createReaderFor (input));
    if (reader == nullptr)
        return fail ("cannot read " + input.getFullPathName());
    const double rate = reader->sampleRate;
    const int channels = static_cast<int> (reader->numChannels);
    const auto length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> audio (channels, length);
    reader->read (&audio, 0, length, 0, true, true);

    juce::AudioPluginFormatManager formats;
    juce::addHeadlessDefaultFormatsToManager (formats);
    juce::String error;
    auto plugin = load (formats, path, rate, block, error);
    if (plugin == nullptr)
        return fail ("cannot load " + path + ": " + error);
    plugin->setPlayConfigDetails (channels, channels, rate, block);
    plugin->prepareToPlay (rate, block);
    if (! applySettings (*plugin, sets))
        return 1;

    juce::AudioBuffer<float> view;
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (int position = 0; position < length; position += block)
    {
        view.setDataToReferTo (audio.getArrayOfWritePointers(), channels, position, std::min (block, length - position));
        plugin->processBlock (view, midi);
    }
    const double spent = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    plugin->releaseResources();
    std::printf ("%.1f\n", length / rate / spent);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.size() >= 4 && args[0] == "--time")
    {
        juce::StringArray sets;
        for (int i = 4; i + 1 < args.size(); i += 2)
            if (args[i] == "--set")
                sets.add (args[i + 1]);
        return timeProcessing (args[1], args[2].getIntValue(), juce::File (args[3]), sets);
    }

    if (args.size() == 2 && args[0] == "--programs")
    {
        juce::AudioPluginFormatManager formats;
        juce::addHeadlessDefaultFormatsToManager (formats);
        juce::String error;
        auto plugin = load (formats, args[1], 48000.0, 512, error);
        if (plugin == nullptr)
            return fail ("cannot load " + args[1] + ": " + error);
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            std::printf ("%s\n", plugin->getProgramName (i).toRawUTF8());
        std::printf ("current %d\n", plugin->getCurrentProgram());
        return 0;
    }

    juce::StringArray sets;
    int block = 512;
    int program = -1;
    bool restore = false;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--set" && i + 1 < args.size())
            sets.add (args[++i]);
        else if (args[i] == "--block" && i + 1 < args.size())
            block = args[++i].getIntValue();
        else if (args[i] == "--program" && i + 1 < args.size())
            program = args[++i].getIntValue();
        else if (args[i] == "--restore")
            restore = true;
        else
            positional.add (args[i]);
    }
    if (positional.size() != 3 || block < 1)
        return fail ("usage: brv720_host PLUGIN IN OUT [--program N] [--set id=value ...] [--block N] [--restore]");

    juce::AudioFormatManager audioFormats;
    audioFormats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (audioFormats.createReaderFor (juce::File (positional[1])));
    if (reader == nullptr)
        return fail ("cannot read " + positional[1]);
    const double rate = reader->sampleRate;
    const int channels = static_cast<int> (reader->numChannels);

    juce::AudioPluginFormatManager formats;
    juce::addHeadlessDefaultFormatsToManager (formats);
    juce::String error;
    auto plugin = load (formats, positional[0], rate, block, error);
    if (plugin == nullptr)
        return fail ("cannot load " + positional[0] + ": " + error);

    if (program >= 0)
        plugin->setCurrentProgram (program);
    if (restore)
    {
        if (! applySettings (*plugin, sets))
            return 1;
        const int seen = plugin->getCurrentProgram();
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        plugin = load (formats, positional[0], rate, block, error);
        if (plugin == nullptr)
            return fail ("cannot load a second instance: " + error);
        plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        if (plugin->getNumPrograms() > 1)
            plugin->setCurrentProgram (seen);
    }

    plugin->setPlayConfigDetails (channels, channels, rate, block);
    plugin->prepareToPlay (rate, block);
    // The framework's LV2 hosting sets every control port to the plug-in's default when it
    // prepares, so settings go in afterwards.
    if (! restore && ! applySettings (*plugin, sets))
        return 1;

    const juce::File outFile (positional[2]);
    outFile.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (outFile);
    auto writer = juce::WavAudioFormat().createWriterFor (stream, juce::AudioFormatWriterOptions {}.withSampleRate (rate)
                                                                      .withNumChannels (channels).withBitsPerSample (32)
                                                                      .withSampleFormat (juce::AudioFormatWriterOptions::SampleFormat::floatingPoint));
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    // The file comes long after the plug-in started, as the renderer's files do: two seconds of
    // silence, and at least two hundred blocks for the glides that move a step a block.
    const auto settling = std::max (200, static_cast<int> (std::ceil (2.0 * rate / block)));
    for (int i = 0; i < settling; ++i)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
    }
    for (juce::int64 position = 0; position < reader->lengthInSamples; position += block)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (block, reader->lengthInSamples - position));
        buffer.setSize (channels, n, false, false, true);
        reader->read (&buffer, 0, n, position, true, true);
        plugin->processBlock (buffer, midi);
        writer->writeFromAudioSampleBuffer (buffer, 0, n);
    }
    plugin->releaseResources();
    return 0;
}
