#include "ui/Brv720Editor.h"

#include "engine/Brv720Processor.h"

Brv720Editor::Brv720Editor (Brv720Processor& p)
    : juce::AudioProcessorEditor (p), panel (p)
{
    addAndMakeVisible (panel);
    setResizable (true, true);
    setResizeLimits (520, 680, 2400, 3400);
    setSize (640, 880);
}

Brv720Editor::~Brv720Editor() = default;

void Brv720Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff050506));
}

void Brv720Editor::resized()
{
    panel.setBounds (getLocalBounds());
}
