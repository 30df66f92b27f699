/*
 * Gives the tests a few short ways to round-trip a Brv720Processor's state through a memory block,
 * to build blocks from hand-written XML, and to read a block back as single-line XML text. save
 * and restore call the processor's own state methods, so a block from save can be restored into
 * any instance. setValue and valueOf work in the parameter's real units.
 */
#pragma once

#include "plugin/Brv720Processor.h"

#include <map>
#include <string>

// Helpers for saving and restoring processor state in tests.
namespace state
{
inline juce::MemoryBlock save (Brv720Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (Brv720Processor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Wraps a document the way the framework does, so tests can restore hand-written XML.
inline juce::MemoryBlock wrap (const juce::String& xml)
{
    juce::MemoryBlock block;
    // The XML text must parse, because the parsed element is dereferenced without a check.
    Brv720Processor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

inline juce::String documentOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()))
        ->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

inline std::map<int, juce::String> bindings (Brv720Processor& p)
{
    std::map<int, juce::String> result;
    // A std::map keeps the bindings ordered by CC number, so a test can compare them with a
    // literal map whatever order mappings() gives.
    for (const auto& m : p.midiLearnMap().mappings())
        result[m.cc] = m.paramId;
    return result;
}

inline void setValue (Brv720Processor& p, const char* id, float value)
{
    auto* param = p.parameters().getParameter (id);
    // convertTo0to1 maps the real-unit value into the normalised 0..1 range that
    // setValueNotifyingHost takes.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float valueOf (Brv720Processor& p, const char* id)
{
    return p.parameters().getRawParameterValue (id)->load();
}
} // namespace state
