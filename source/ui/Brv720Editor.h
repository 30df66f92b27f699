#pragma once

#include "ui/Brv720WebPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Brv720Processor;

// The plug-in's window: a near-black frame around the web panel, resizable by the host and by
// its corner, reopening at the size it last had for the same instance.
class Brv720Editor : public juce::AudioProcessorEditor
{
public:
    explicit Brv720Editor (Brv720Processor& processor);
    ~Brv720Editor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Brv720Processor& owner; // keeps the editor's size for the instance
    kav::ui::Brv720WebPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Brv720Editor)
};
