// Reads and writes the standalone application's settings file for the end-to-end tests.
//
//   brv720_settings_tool print FILE              the state in "filterState", restored into a
//                                                processor: one "id value" line per parameter,
//                                                then one "cc N id" line per binding
//   brv720_settings_tool write FILE [id=value | ccN=id]...
//                                                a settings file whose "filterState" holds a
//                                                state with those values and bindings
//   brv720_settings_tool encode [id=value | ccN=id]...
//                                                that state in the framework's text encoding of
//                                                a memory block, as plug-in wrappers store it

#include "plugin/Brv720Processor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <optional>

namespace
{
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "KAV BRV 720";
    options.filenameSuffix = ".settings";
    return options;
}

int print (const juce::File& file)
{
    juce::PropertiesFile settings (file, settingsOptions());
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (settings.getValue ("filterState")) || block.isEmpty())
    {
        std::fprintf (stderr, "%s holds no filterState\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    Brv720Processor processor;
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        std::printf ("%s %g\n", ranged->getParameterID().toRawUTF8(), static_cast<double> (ranged->convertFrom0to1 (ranged->getValue())));
    }
    for (const auto& m : processor.midiLearnMap().mappings())
        std::printf ("cc %d %s\n", m.cc, m.paramId.toRawUTF8());
    return 0;
}

std::optional<juce::MemoryBlock> stateWith (const juce::StringArray& assignments)
{
    Brv720Processor processor;
    for (const auto& a : assignments)
    {
        const auto key = a.upToFirstOccurrenceOf ("=", false, false);
        const auto value = a.fromFirstOccurrenceOf ("=", false, false);
        if (key.startsWith ("cc"))
            processor.midiLearnMap().assign (key.substring (2).getIntValue(), value);
        else if (auto* p = processor.parameters().getParameter (key))
            p->setValueNotifyingHost (p->convertTo0to1 (value.getFloatValue()));
        else
        {
            std::fprintf (stderr, "no parameter %s\n", key.toRawUTF8());
            return std::nullopt;
        }
    }
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

int write (const juce::File& file, const juce::StringArray& assignments)
{
    const auto block = stateWith (assignments);
    if (! block)
        return 1;
    juce::PropertiesFile settings (file, settingsOptions());
    settings.setValue ("filterState", block->toBase64Encoding());
    return settings.save() ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    if (argc >= 3 && juce::String (argv[1]) == "print")
        return print (juce::File (argv[2]));
    if (argc >= 3 && juce::String (argv[1]) == "write")
    {
        juce::StringArray assignments;
        for (int i = 3; i < argc; ++i)
            assignments.add (argv[i]);
        return write (juce::File (argv[2]), assignments);
    }
    if (argc >= 2 && juce::String (argv[1]) == "encode")
    {
        juce::StringArray assignments;
        for (int i = 2; i < argc; ++i)
            assignments.add (argv[i]);
        const auto block = stateWith (assignments);
        if (! block)
            return 1;
        std::printf ("%s\n", block->toBase64Encoding().toRawUTF8());
        return 0;
    }
    std::fprintf (stderr, "usage: %s print FILE | write FILE [id=value | ccN=id]... | encode [id=value | ccN=id]...\n", argv[0]);
    return 2;
}
