#pragma once

#include <juce_events/juce_events.h>

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

// The web view runs in a child process. An application starts it by running its own executable
// again with a flag, which the framework's application main hands to the web view's entry
// point; a test program that opens the editor does the same, and declares itself an application
// so that the framework takes that road. Returns the child's exit code when this process is
// the child, -1 otherwise.
inline int runAsWebViewChildIfAsked (int argc, char** argv)
{
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
        return juce_gtkWebkitMain (argc, argv);
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    return -1;
}
