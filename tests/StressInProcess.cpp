// The strict host's stress run against the plug-in's processor in this process, so that the
// sanitizer builds see every thread at work in the product's own code.
//
//   brv720_stress [scale] [seed]      scale multiplies the instances, blocks, time and editor openings

#include "WebViewChild.h"

#include "plugin/Brv720Processor.h"
#include "stress/MessagePump.h"
#include "stress/StressRoutine.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
// Holds the message thread inside the parameter tree's first write of a changed value, and says
// when it is there.
struct SlowTreeListener final : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        if (entered.exchange (true))
            return;
        inside.signal();
        juce::Thread::sleep (200);
    }

    std::atomic<bool> entered { false };
    juce::WaitableEvent inside;
};

// The parameter tree copies changed values into itself from a timer of its own on the message
// thread. A host destroys the instance on its own thread while that copy is under way; the
// copy must finish before the tree goes. The timing is forced, so the sanitizers see it on every
// run instead of by chance.
bool destroyedWhileTheTreeCopiesAValue()
{
    SlowTreeListener listener;
    auto processor = std::make_unique<Brv720Processor>();
    auto state = processor->parameters().state;
    state.addListener (&listener);
    processor->parameters().getParameter ("drive")->setValueNotifyingHost (0.9f);

    std::atomic<bool> done { false };
    bool entered = false;
    std::thread host ([&] {
        entered = listener.inside.wait (5000);
        processor.reset();
        done = true;
    });
    while (! done)
        stress::serveMessages (5);
    host.join();
    state.removeListener (&listener);
    if (! entered)
        std::fprintf (stderr, "stress: the parameter tree never wrote the changed value\n");
    return entered;
}
} // namespace

int main (int argc, char** argv)
{
    if (const int child = runAsWebViewChildIfAsked (argc, argv); child >= 0)
        return child;
    const juce::ScopedJuceInitialiser_GUI framework;
    std::fprintf (stderr, "stress: destroyed on a host thread while the parameter tree writes a value\n");
    if (! destroyedWhileTheTreeCopiesAValue())
        return 1;
    const auto options = stress::scaledOptions (argc > 1 ? std::max (1, std::atoi (argv[1])) : 1,
                                                argc > 2 ? static_cast<unsigned> (std::atol (argv[2])) : 720u);
    stress::Runner runner ([] { return std::make_unique<Brv720Processor>(); }, options);
    return stress::printReport (runner.run());
}
