// The strict host's stress run against a built plug-in, a VST3 or LV2 bundle loaded through the
// framework's hosting as a DAW loads it. The editor is opened in-process instead (brv720_stress):
// a plug-in's window made by its own copy of the framework inside this host's copy fails on X11
// in the plug-in's window creation, before any of our code runs.
//
//   brv720_stress_host PLUGIN [scale] [seed]

#include "stress/StressRoutine.h"

#include <cstdlib>

namespace
{
std::unique_ptr<juce::PluginDescription> describe (juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    for (auto* format : formats.getFormats())
    {
        if (! format->fileMightContainThisPluginType (path))
            continue;
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, path);
        if (! found.isEmpty())
            return std::make_unique<juce::PluginDescription> (*found.getFirst());
    }
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: brv720_stress_host PLUGIN [scale] [seed]\n");
        return 2;
    }
    const juce::String path (argv[1]);
    const int scale = argc > 2 ? std::max (1, std::atoi (argv[2])) : 1;
    stress::Options options;
    options.seed = argc > 3 ? static_cast<unsigned> (std::atol (argv[3])) : 720u;
    options.lifecycles *= scale;
    options.blocksPerSetting *= scale;
    options.millisecondsPerSetting *= scale;
    options.editors = 0;

    juce::AudioPluginFormatManager formats;
    juce::addDefaultFormatsToManager (formats);
    const auto description = describe (formats, path);
    if (description == nullptr)
    {
        std::fprintf (stderr, "brv720_stress_host: no plug-in found in %s\n", argv[1]);
        return 1;
    }
    stress::Runner runner ([&] () -> std::unique_ptr<juce::AudioProcessor> {
        juce::String error;
        return formats.createPluginInstance (*description, 48000.0, 512, error);
    }, options);
    return stress::printReport (runner.run());
}
