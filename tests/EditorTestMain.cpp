/*
 * Runs the GoogleTest suite under a JUCE GUI session, unless the process was started as the
 * web-view child.
 */
#include "WebViewChild.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    if (const int child = runAsWebViewChildIfAsked (argc, argv); child >= 0)
        return child;
    const juce::ScopedJuceInitialiser_GUI framework;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
