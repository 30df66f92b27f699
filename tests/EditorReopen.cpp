// Opens the plug-in's editor in a real window, closes it and opens it again, as a DAW does when
// its user shows and hides the plug-in, on one processor instance, and prints when each opening
// and closing happened (milliseconds since the start) for the script that watches the screen.
//
//   brv720_editor_reopen OPENINGS OPEN_SECONDS CLOSED_SECONDS
//
// The window's top left corner is at the display's (0, 0), at the editor's default size.

#include "WebViewChild.h"

#include "plugin/Brv720Processor.h"
#include "stress/MessagePump.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (const int child = runAsWebViewChildIfAsked (argc, argv); child >= 0)
        return child;
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: brv720_editor_reopen OPENINGS OPEN_SECONDS CLOSED_SECONDS\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    const int openings = std::max (1, std::atoi (argv[1]));
    const auto openMs = static_cast<int> (1000.0 * std::atof (argv[2]));
    const auto closedMs = static_cast<int> (1000.0 * std::atof (argv[3]));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto say = [start] (const char* what, int i) {
        std::printf ("%s %d %.0f\n", what, i, juce::Time::getMillisecondCounterHiRes() - start);
        std::fflush (stdout);
    };

    Brv720Processor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    for (int i = 1; i <= openings; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorAndMakeActive());
        editor->setOpaque (true);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        say ("open", i);
        stress::serveMessages (openMs);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        say ("close", i);
        stress::serveMessages (closedMs);
    }
    return 0;
}
