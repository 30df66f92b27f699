#pragma once

#include <juce_events/juce_events.h>

// The framework's own step of its message loop, which its dispatch loop repeats; plug-ins are
// built without modal loops, so the loop that runs for a given time is not there to call.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace stress
{
// Serves the message thread's messages and timers for the given time. Call it on the message
// thread only.
inline void serveMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (std::max (0, milliseconds));
    do
    {
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Serves the message thread's next steps: in each, the windowing system's events that arrived are
// read and a queued message is run.
inline void serveSteps (int steps)
{
    for (int i = 0; i < steps; ++i)
        juce::detail::dispatchNextMessageOnSystemQueue (true);
}
} // namespace stress
