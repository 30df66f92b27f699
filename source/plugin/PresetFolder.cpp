/*
 * Lists, saves, renames and removes user presets kept as XML files in one folder. Every file is
 * parsed through read(), which caps the size and builds the preset with presetFromDocument, so a
 * preset's name comes from inside its file, not from the file name. Finding files by name means
 * reading every file, which write, rename and remove each do through filesNamed. Files are only
 * created in write(). It checks for clashes, writes a hidden temporary file beside the target and
 * moves it into place, then deletes namesakes and the file being replaced.
 */
#include "plugin/PresetFolder.h"

#include "plugin/StateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kav::engine
{
PresetFolder::PresetFolder (juce::File location, Brv720Processor& p)
    : folder (std::move (location)), processor (p)
{
}

juce::File PresetFolder::userFolder()
{
#if JUCE_LINUX || JUCE_BSD
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // A relative or empty XDG_DATA_HOME falls back to ~/.local/share.
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg) : juce::File ("~/.local/share");
#elif JUCE_MAC
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Application Support");
#else
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif
    return base.getChildFile ("KAV Audio").getChildFile ("BRV 720").getChildFile ("Presets");
}

juce::String PresetFolder::fileNameFor (const juce::String& presetName)
{
    juce::String name;
    for (auto c : presetName.trim())
        name += (c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c)) ? juce::juce_wchar ('_') : c;
    while (name.contains (".."))
        name = name.replace ("..", "_");
    // A leading dot hides the file; Windows drops a trailing dot or space.
    if (name.startsWithChar ('.'))
        name = "_" + name.substring (1);
    if (name.endsWithChar ('.') || name.endsWithChar (' '))
        name = name.dropLastCharacters (1) + "_";
    // Cut by characters first, then by bytes, since 100 characters that take several bytes each
    // can exceed 200 UTF-8 bytes.
    name = name.substring (0, 100);
    while (name.getNumBytesAsUTF8() > 200)
        name = name.dropLastCharacters (1);
    // Names that Windows keeps for its devices, whatever their extension.
    static const juce::StringArray devices { "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
                                             "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    // Compared ignoring case, before ".xml" is added. An empty name becomes "_", giving "_.xml".
    if (name.isEmpty() || devices.contains (name, true))
        name = "_" + name;
    return name + ".xml";
}

std::optional<Preset> PresetFolder::read (const juce::File& file) const
{
    // The size is checked before loading and again after, since the file may grow in between.
    if (file.getSize() > maxFileSize)
        return std::nullopt;
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() > static_cast<size_t> (maxFileSize))
        return std::nullopt;
    const auto document = readStateText (data.toString());
    if (document == nullptr)
        return std::nullopt;
    // The file name without ".xml" is used when the document carries no name.
    return presetFromDocument (processor, *document, file.getFileNameWithoutExtension());
}

juce::Array<juce::File> PresetFolder::presetFiles() const
{
    // Hidden files are the writers' files in the making.
    return folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.xml");
}

juce::Array<juce::File> PresetFolder::filesNamed (const juce::String& name) const
{
    juce::Array<juce::File> files;
    for (const auto& file : presetFiles())
        if (const auto preset = read (file); preset && preset->name.equalsIgnoreCase (name.trim()))
            files.add (file);
    return files;
}

PresetFolder::Listing PresetFolder::list() const
{
    Listing listing;
    for (const auto& file : presetFiles())
    {
        if (auto preset = read (file))
            listing.presets.push_back (std::move (*preset));
        else
            ++listing.unreadable;
    }
    // compareNatural orders "Pad 2" before "Pad 10"; the stable sort keeps the directory order of
    // equal names.
    std::stable_sort (listing.presets.begin(), listing.presets.end(), [] (const Preset& a, const Preset& b) {
        return a.name.compareNatural (b.name) < 0;
    });
    return listing;
}

PresetFolder::Outcome PresetFolder::write (const Preset& preset, bool overwrite, const juce::File& replacing)
{
    if (preset.name.trim().isEmpty())
        return Outcome::invalidName;
    const auto target = folder.getChildFile (fileNameFor (preset.name));
    auto namesakes = filesNamed (preset.name);
    // The file being renamed never counts as a clash with itself.
    namesakes.removeAllInstancesOf (replacing);
    // Without overwrite, a clash is either another file holding the name or a different file at
    // the target path. Two names can differ yet share one file name: "A/B" and "A:B" both map to
    // "A_B.xml".
    if (! overwrite && (! namesakes.isEmpty() || (target.exists() && target != replacing)))
        return Outcome::exists;
    if (! folder.createDirectory())
        return Outcome::failed;

    // Beside the target, hidden from the listing until it is complete, under a name of its own
    // so that two writers never share one; the move into place replaces the target at once.
    const juce::TemporaryFile temporary (folder.getChildFile ("." + target.getFileName()));
    const auto text = presetDocument (processor, preset)->toString();
    // If either step fails, the TemporaryFile's destructor removes the temporary file.
    if (! temporary.getFile().replaceWithText (text, false, false, "\n") || ! temporary.getFile().replaceFileIn (target))
        return Outcome::failed;
    // Namesakes are deleted only once the new file is in place, so a failed write never loses the
    // old preset.
    for (const auto& file : namesakes)
        if (file != target)
            file.deleteFile();
    // A rename that keeps the same file name just rewrites that file.
    if (replacing != juce::File() && replacing != target)
        replacing.deleteFile();
    return Outcome::done;
}

PresetFolder::Outcome PresetFolder::save (const Preset& preset, bool overwrite)
{
    // Trimmed so the stored name matches the trimmed name that filesNamed compares against.
    return write ({ preset.name.trim(), preset.group, preset.values }, overwrite, {});
}

PresetFolder::Outcome PresetFolder::rename (const juce::String& name, const juce::String& newName, bool overwrite)
{
    if (newName.trim().isEmpty())
        return Outcome::invalidName;
    const auto files = filesNamed (name);
    if (files.isEmpty())
        return Outcome::missing;
    // When several files hold the name, the first is rewritten; write() deletes the others as
    // namesakes.
    auto preset = read (files.getFirst());
    if (! preset)
        return Outcome::missing;
    preset->name = newName.trim();
    return write (*preset, overwrite, files.getFirst());
}

PresetFolder::Outcome PresetFolder::remove (const juce::String& name)
{
    const auto files = filesNamed (name);
    if (files.isEmpty())
        return Outcome::missing;
    for (const auto& file : files)
        if (! file.deleteFile())
            return Outcome::failed;
    return Outcome::done;
}
} // namespace kav::engine
