// The strict host's stress run against a built plug-in, a VST3 or LV2 bundle loaded through the
// framework's hosting as a DAW loads it. The editor is opened in-process instead (brv720_stress):
// a plug-in's window made by its own copy of the framework inside this host's copy fails on X11
// in the plug-in's window creation, before any of our code runs.
//
//   brv720_stress_host PLUGIN [scale] [seed]

#include "FindPlugin.h"
#include "stress/StressRoutine.h"

#include <cstdlib>


int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: brv720_stress_host PLUGIN [scale] [seed]\n");
        return 2;
    }
    const juce::String path (argv[1]);
    auto options = stress::scaledOptions (argc > 2 ? std::max (1, std::atoi (argv[2])) : 1,
                                          argc > 3 ? static_cast<unsigned> (std::atol (argv[3])) : 720u);
    options.editors = 0;

    juce::AudioPluginFormatManager formats;
    juce::addDefaultFormatsToManager (formats);
    const auto description = describePlugin (formats, path);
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
