// The strict host's stress run against the plug-in's processor in this process, so that the
// sanitizer builds see every thread at work in the product's own code.
//
//   brv720_stress [scale] [seed]      scale multiplies the instances, blocks, time and editor openings

#include "engine/Brv720Processor.h"
#include "stress/StressRoutine.h"

#include <cstdlib>

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

int main (int argc, char** argv)
{
    // The editor's web view runs in a child process started from this executable.
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
        return juce_gtkWebkitMain (argc, argv);

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI framework;
    const int scale = argc > 1 ? std::max (1, std::atoi (argv[1])) : 1;
    stress::Options options;
    options.seed = argc > 2 ? static_cast<unsigned> (std::atol (argv[2])) : 720u;
    options.lifecycles *= scale;
    options.blocksPerSetting *= scale;
    options.millisecondsPerSetting *= scale;
    options.editors *= scale;
    stress::Runner runner ([] { return std::make_unique<Brv720Processor>(); }, options);
    return stress::printReport (runner.run());
}
