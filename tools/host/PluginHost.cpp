// brv720_host: loads a built plug-in (VST3 or LV2) through the framework's headless plug-in
// hosting, as a DAW would, and renders an audio file through it.
//
//   brv720_host PLUGIN IN OUT [--set id=value ...] [--block N] [--restore]
//
// Values are in each parameter's own units, handed over as text so that the plug-in's own
// conversion applies. With --restore the settings travel through the plug-in's state: saved
// from one instance and restored into a fresh one, which renders. Output: 32-bit float WAV.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors_headless/juce_audio_processors_headless.h>
#include <juce_events/juce_events.h>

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
    for (auto* format : formats.getFormats())
    {
        if (! format->fileMightContainThisPluginType (path))
            continue;
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, path);
        if (! found.isEmpty())
            return formats.createPluginInstance (*found.getFirst(), rate, block, error);
    }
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
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    juce::StringArray sets;
    int block = 512;
    bool restore = false;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--set" && i + 1 < args.size())
            sets.add (args[++i]);
        else if (args[i] == "--block" && i + 1 < args.size())
            block = args[++i].getIntValue();
        else if (args[i] == "--restore")
            restore = true;
        else
            positional.add (args[i]);
    }
    if (positional.size() != 3 || block < 1)
        return fail ("usage: brv720_host PLUGIN IN OUT [--set id=value ...] [--block N] [--restore]");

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

    for (const auto& s : sets)
    {
        auto* p = parameterNamed (*plugin, s.upToFirstOccurrenceOf ("=", false, false));
        if (p == nullptr)
            return fail ("the plug-in has no parameter " + s);
        p->setValueNotifyingHost (p->getValueForText (s.fromFirstOccurrenceOf ("=", false, false)));
    }

    if (restore)
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        plugin = load (formats, positional[0], rate, block, error);
        if (plugin == nullptr)
            return fail ("cannot load a second instance: " + error);
        plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    plugin->setPlayConfigDetails (channels, channels, rate, block);
    plugin->prepareToPlay (rate, block);

    const juce::File outFile (positional[2]);
    outFile.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (outFile);
    auto writer = juce::WavAudioFormat().createWriterFor (stream, juce::AudioFormatWriterOptions {}.withSampleRate (rate)
                                                                      .withNumChannels (channels).withBitsPerSample (32)
                                                                      .withSampleFormat (juce::AudioFormatWriterOptions::SampleFormat::floatingPoint));
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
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
