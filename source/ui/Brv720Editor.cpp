#include "ui/Brv720Editor.h"

#include "plugin/Brv720Processor.h"

Brv720Editor::Brv720Editor (Brv720Processor& p)
    : juce::AudioProcessorEditor (p), owner (p), panel (p)
{
    // At the size it had when this instance's editor was last closed: read before the limits
    // are set, whose first check already resizes the editor.
    const auto memory = owner.editorMemory();
    addAndMakeVisible (panel);
    setResizable (true, true);
    setResizeLimits (520, 680, 2400, 3400);
    setSize (memory.width, memory.height);
}

Brv720Editor::~Brv720Editor() = default;

juce::AudioProcessorEditor* makeBrv720Editor (Brv720Processor& processor)
{
    return new Brv720Editor (processor);
}

void Brv720Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (kav::ui::pageBackground));
}

void Brv720Editor::resized()
{
    panel.setBounds (getLocalBounds());
    auto& memory = owner.editorMemory();
    memory.width = getWidth();
    memory.height = getHeight();
}
