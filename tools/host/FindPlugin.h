#pragma once

#include <juce_audio_processors_headless/juce_audio_processors_headless.h>

#include <memory>

// The description of the plug-in at a bundle's path (or an installed LV2 plug-in's URI), as the
// first of the manager's formats that knows it finds it; nothing when none does.
inline std::unique_ptr<juce::PluginDescription> describePlugin (juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    for (auto* format : formats.getFormats())
    {
        if (! format->fileMightContainThisPluginType (path))
            continue;
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, path);
        if (! found.isEmpty())
            return std::make_unique<juce::PluginDescription> (*found.getFirst());
    }
    return nullptr;
}
