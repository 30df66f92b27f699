// The strict host's stress run against the plug-in's processor in this process, so that the
// sanitizer builds see every thread at work in the product's own code.
//
//   brv720_stress [scale] [seed]      scale multiplies the instances, blocks, time and editor openings

#include "WebViewChild.h"

#include "engine/Brv720Processor.h"
#include "stress/StressRoutine.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    if (const int child = runAsWebViewChildIfAsked (argc, argv); child >= 0)
        return child;
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto options = stress::scaledOptions (argc > 1 ? std::max (1, std::atoi (argv[1])) : 1,
                                                argc > 2 ? static_cast<unsigned> (std::atol (argv[2])) : 720u);
    stress::Runner runner ([] { return std::make_unique<Brv720Processor>(); }, options);
    return stress::printReport (runner.run());
}
