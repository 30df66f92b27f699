// The strict host's stress run against a built plug-in, a VST3 or LV2 bundle loaded through the
// framework's hosting as a DAW loads it, its editor shown in this host's window and served by this
// host's run loop, as a validator shows it.
//
//   brv720_stress_host PLUGIN [scale] [seed]

#include "FindPlugin.h"
#include "stress/StressRoutine.h"

#include <cstdlib>

#include <X11/Xlib.h>

int main (int argc, char** argv)
{
    // A host's toolkit answers X errors itself, as Xlib's default answer ends the process. A
    // plug-in's copy of the framework, starting on a bare X server before any window manager
    // has named WM_PROTOCOLS, sets a property named 0 on its first window: harmless, but fatal
    // under that default.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    const juce::ScopedJuceInitialiser_GUI framework;
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: brv720_stress_host PLUGIN [scale] [seed]\n");
        return 2;
    }
    const juce::String path (argv[1]);
    const int scale = argc > 2 ? std::max (1, std::atoi (argv[2])) : 1;
    auto options = stress::scaledOptions (scale, argc > 3 ? static_cast<unsigned> (std::atol (argv[3])) : 720u);
    // As many editors as a user opens and closes in a session: what a closed one leaves behind
    // would add up.
    options.editors = 50 * scale;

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
