#pragma once

#include "plugin/Preset.h"

#include <juce_core/juce_core.h>

class Brv720Processor;

namespace kav::engine
{
// The user's presets on disk: one small XML file per preset (see presetDocument), named after
// the preset, in one folder that every instance of the effect shares. A name is only ever a
// name: whatever it holds, its file lies directly in the folder. Files that cannot be read as a
// preset (damaged, larger than maxFileSize, of another kind) are counted and skipped. Writers
// write beside the target and move the file into place, so that a reader, or a second writer
// saving at the same moment, never meets half a file.
class PresetFolder
{
public:
    PresetFolder (juce::File location, Brv720Processor& processor);

    // <user data>/KAV Audio/BRV 720/Presets: on Linux $XDG_DATA_HOME, by default ~/.local/share;
    // on macOS ~/Library/Application Support; on Windows the roaming application data folder.
    static juce::File userFolder();

    // The name of the file that holds a preset of this name: the name with path separators,
    // "..", control characters and characters that some systems do not allow in file names
    // replaced by "_", shortened to at most 100 characters and 200 bytes, plus ".xml".
    static juce::String fileNameFor (const juce::String& presetName);

    static constexpr juce::int64 maxFileSize = 64 * 1024;

    struct Listing
    {
        std::vector<Preset> presets; // sorted by name, ignoring case
        int unreadable = 0;          // files skipped
    };
    Listing list() const;

    // What a change came to. A name that exists (names are compared ignoring case) is only
    // replaced when the caller says so: the page asks the user first.
    enum class Outcome { done, exists, invalidName, missing, failed };

    Outcome save (const Preset& preset, bool overwrite);
    Outcome rename (const juce::String& name, const juce::String& newName, bool overwrite);
    Outcome remove (const juce::String& name);

    const juce::File& location() const noexcept { return folder; }

private:
    std::optional<Preset> read (const juce::File& file) const;
    juce::Array<juce::File> presetFiles() const;
    juce::Array<juce::File> filesNamed (const juce::String& name) const;
    // Writes the preset to its file, unless another preset of its name, or another file of
    // its file name, would be replaced without overwrite; "replacing" is the file the preset
    // comes from (renaming), which is never in the way and is removed once the new file is there.
    Outcome write (const Preset& preset, bool overwrite, const juce::File& replacing);

    juce::File folder;
    Brv720Processor& processor;
};
} // namespace kav::engine
