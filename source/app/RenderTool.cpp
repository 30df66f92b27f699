// brv720-render: runs audio files through the effect offline, with the same processor that the
// plug-ins run.

#include "plugin/Brv720Processor.h"
#include "plugin/PresetFolder.h"
#include "plugin/StateDocument.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace
{
constexpr const char* usage = R"(usage: brv720-render IN OUT [--preset NAME] [--state FILE] [--set id=value ...] [--block N] [--format wav24|wav32f|flac]
       brv720-render --list-presets

Runs IN (WAV, AIFF or FLAC, mono or stereo; further channels pass through untouched) through
the KAV BRV 720 at the file's own sample rate and writes OUT, of the same length.

  --set id=value   a parameter in its own units (listed below), 0/1 for a switch, or a choice's number;
                   out-of-range values are limited to the range, with a warning
  --preset NAME    a factory preset or one of the user's presets, by name (any case),
                   laid over the defaults as a host applies it; first of all
  --state FILE     a state saved with the standalone's "Save current state...", its
                   settings file, or a user preset's file; applied after the preset and
                   before the --set values
  --list-presets   lists the factory presets and the user's presets by group
  --block N        block size in samples (default 512)
  --format F       wav24 (default; flac for an OUT ending in .flac), wav32f or flac

As after every start of the effect, the output fades in from the input over its first tenth
of a second or so: the preamp and the equaliser are switched in from bypass. With quality HQ
the output is moved back by the effect's latency, so that it lines up with the input.

parameters:
)";

// The parameter list of the help, from the parameter table.
void printParameters()
{
    for (const auto& p : kav::engine::parameters)
    {
        const auto id = std::string (p.id);
        const auto unit = p.unit.empty() ? std::string() : " " + std::string (p.unit);
        if (p.isSwitch)
            std::printf ("  %-10s on (1) or off (0), default %s\n", id.c_str(), p.defaultValue >= 0.5f ? "on" : "off");
        else if (! p.choices.empty())
        {
            std::string choices;
            for (size_t i = 0; i < p.choices.size(); ++i)
                choices += (i == 0 ? "" : i + 1 == p.choices.size() ? " or " : ", ") + std::string (p.choices[i]) + " (" + std::to_string (i) + ")";
            std::printf ("  %-10s %s, default %s\n", id.c_str(), choices.c_str(),
                         std::string (p.choices[static_cast<size_t> (p.defaultValue)]).c_str());
        }
        else
            std::printf ("  %-10s %g to %g%s, default %g\n", id.c_str(), static_cast<double> (p.min), static_cast<double> (p.max),
                         unit.c_str(), static_cast<double> (p.defaultValue));
    }
}

int fail (const juce::String& message, int code)
{
    std::fprintf (stderr, "brv720-render: %s\n", message.toRawUTF8());
    return code;
}

constexpr int usageError = 2, runError = 1;

std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// A state block from a file: the raw block that "Save current state..." writes, the
// "filterState" value of the standalone's settings file, or a state document as plain text (a
// user preset's file).
std::optional<juce::MemoryBlock> readStateFile (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.existsAsFile() || ! file.loadFileAsData (block))
        return std::nullopt;
    if (const auto xml = juce::parseXML (block.toString()); xml != nullptr && xml->hasTagName ("PROPERTIES"))
    {
        for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "filterState")
                if (juce::MemoryBlock decoded; decoded.fromBase64Encoding (value->getStringAttribute ("val")))
                    block = decoded;
    }
    else if (const auto document = kav::engine::readStateText (block.toString()))
        juce::AudioProcessor::copyXmlToBinary (*document, block);
    if (kav::engine::readStateDocument (block.getData(), static_cast<int> (block.getSize())) == nullptr)
        return std::nullopt;
    return block;
}

// The factory presets, then the user's, by name ignoring case.
std::optional<kav::engine::Preset> findPreset (const juce::String& name, const kav::engine::PresetFolder::Listing& user)
{
    for (const auto* list : { &kav::engine::factoryPresets(), &user.presets })
        for (const auto& preset : *list)
            if (preset.name.equalsIgnoreCase (name.trim()))
                return preset;
    return std::nullopt;
}

void listPresets (const kav::engine::PresetFolder& folder)
{
    juce::StringArray groups;
    for (const auto& preset : kav::engine::factoryPresets())
        groups.addIfNotAlreadyThere (preset.group);
    const auto user = folder.list();
    for (const auto& group : groups)
    {
        std::printf ("%s\n", group.toRawUTF8());
        for (const auto& preset : kav::engine::factoryPresets())
            if (preset.group == group)
                std::printf ("  %s\n", preset.name.toRawUTF8());
    }
    std::printf ("User\n");
    for (const auto& preset : user.presets)
        std::printf ("  %s\n", preset.name.toRawUTF8());
    if (user.unreadable > 0)
        std::printf ("(%d file%s in %s could not be read)\n", user.unreadable, user.unreadable == 1 ? "" : "s",
                     folder.location().getFullPathName().toRawUTF8());
}

void showProgress (juce::int64 done, juce::int64 total)
{
    constexpr int width = 40;
    const auto filled = static_cast<int> (width * done / std::max<juce::int64> (total, 1));
    std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(), std::string ((size_t) (width - filled), ' ').c_str(),
                  static_cast<int> (100 * done / std::max<juce::int64> (total, 1)));
    std::fflush (stderr);
}

int run (const juce::StringArray& args)
{
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::fputs (usage, stdout);
        printParameters();
        return 0;
    }
    if (args.contains ("--version"))
    {
        std::printf ("brv720-render %s (%s)\n", JucePlugin_VersionString, JucePlugin_Name);
        return 0;
    }

    juce::StringArray positional, sets;
    juce::String presetName, stateFile, format;
    int blockSize = 512;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--set" || a == "--preset" || a == "--state" || a == "--block" || a == "--format")
        {
            if (! hasValue)
                return fail (a + " needs a value (see --help)", usageError);
            const auto& v = args[++i];
            if (a == "--set")
                sets.add (v);
            else if (a == "--preset")
                presetName = v;
            else if (a == "--state")
                stateFile = v;
            else if (a == "--format")
                format = v;
            else if (const auto n = parseNumber (v); n && *n >= 1 && *n <= 65536 && *n == std::floor (*n))
                blockSize = static_cast<int> (*n);
            else
                return fail ("--block takes a whole number of samples from 1 to 65536, not '" + v + "'", usageError);
        }
        else if (a.startsWith ("--") && a != "--list-presets")
            return fail ("unknown option " + a + " (see --help)", usageError);
        else
            positional.add (a);
    }
    Brv720Processor processor;
    const kav::engine::PresetFolder userPresets (kav::engine::PresetFolder::userFolder(), processor);
    if (args.contains ("--list-presets"))
    {
        listPresets (userPresets);
        return 0;
    }
    if (positional.size() != 2)
        return fail ("expected an input and an output file (see --help)", usageError);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inFile = cwd.getChildFile (positional[0]);
    const auto outFile = cwd.getChildFile (positional[1]);

    if (format.isEmpty())
        format = outFile.hasFileExtension ("flac") ? "flac" : "wav24";
    if (format != "wav24" && format != "wav32f" && format != "flac")
        return fail ("unknown format '" + format + "': wav24, wav32f or flac", usageError);

    if (presetName.isNotEmpty())
    {
        const auto preset = findPreset (presetName, userPresets.list());
        if (! preset)
            return fail ("no preset named '" + presetName + "' (see --list-presets)", usageError);
        kav::engine::applyPreset (processor, *preset);
    }
    if (stateFile.isNotEmpty())
    {
        const auto block = readStateFile (cwd.getChildFile (stateFile));
        if (! block)
            return fail ("cannot read a state from " + stateFile, runError);
        processor.setStateInformation (block->getData(), static_cast<int> (block->getSize()));
    }
    for (const auto& s : sets)
    {
        const auto id = s.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = s.fromFirstOccurrenceOf ("=", false, false);
        auto* parameter = processor.parameters().getParameter (id);
        if (parameter == nullptr || ! s.containsChar ('='))
            return fail ("unknown parameter '" + id + "' (see --help for the list)", usageError);
        const auto value = parseNumber (text);
        if (! value)
            return fail ("'" + text + "' is not a number, in --set " + s, usageError);
        const auto& range = parameter->getNormalisableRange();
        const auto limited = juce::jlimit ((double) range.start, (double) range.end, *value);
        if (limited != *value)
            std::fprintf (stderr, "brv720-render: warning: %s=%s is outside %g to %g, using %g\n", id.toRawUTF8(), text.toRawUTF8(),
                          (double) range.start, (double) range.end, limited);
        parameter->setValueNotifyingHost (range.convertTo0to1 (static_cast<float> (limited)));
    }

    if (! inFile.existsAsFile())
        return fail ("no input file " + inFile.getFullPathName(), runError);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inFile));
    if (reader == nullptr)
        return fail ("cannot read " + inFile.getFullPathName() + " as WAV, AIFF or FLAC", runError);

    std::error_code sameError;
    if (outFile == inFile || std::filesystem::equivalent (inFile.getFullPathName().toStdString(), outFile.getFullPathName().toStdString(), sameError))
        return fail ("the output would overwrite the input", usageError);
    if (! outFile.getParentDirectory().isDirectory())
        return fail ("no folder " + outFile.getParentDirectory().getFullPathName() + " for the output", runError);

    const int channels = static_cast<int> (reader->numChannels);
    const double sampleRate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;

    // Written beside the target and moved over it at the end, so that no half-written file is
    // ever left under the output's name.
    const juce::TemporaryFile temporary (outFile);
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    std::unique_ptr<juce::AudioFormat> audioFormat;
    if (format == "flac")
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    auto options = juce::AudioFormatWriterOptions {}.withSampleRate (sampleRate).withNumChannels (channels)
                       .withBitsPerSample (format == "wav32f" ? 32 : 24);
    if (format == "wav32f")
        options = options.withSampleFormat (juce::AudioFormatWriterOptions::SampleFormat::floatingPoint);
    auto writer = audioFormat->createWriterFor (stream, options);
    if (writer == nullptr)
        return fail ("cannot write " + format + " with " + juce::String (channels) + " channels at " + juce::String (sampleRate) + " Hz", runError);

    processor.prepareToPlay (sampleRate, blockSize);
    // The output lines up with the input, as in a host that compensates for the latency: the
    // first `latency` samples out are dropped, and as many of silence after the input's end
    // bring out its last samples.
    const juce::int64 latency = processor.getLatencySamples();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const bool progress = isatty (STDERR_FILENO) && length > static_cast<juce::int64> (5 * sampleRate);
    for (juce::int64 position = 0; position < length + latency; position += blockSize)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (blockSize, length + latency - position));
        buffer.setSize (channels, n, false, false, true);
        // Past its end, the reader gives silence.
        if (! reader->read (&buffer, 0, n, position, true, true))
            return fail ("reading " + inFile.getFullPathName() + " failed", runError);
        processor.processBlock (buffer, midi);
        const auto skip = static_cast<int> (std::clamp<juce::int64> (latency - position, 0, n));
        if (! writer->writeFromAudioSampleBuffer (buffer, skip, n - skip))
            return fail ("writing " + outFile.getFullPathName() + " failed", runError);
        if (progress && (position / blockSize) % 64 == 0)
            showProgress (position, length);
    }
    if (progress)
    {
        showProgress (length, length);
        std::fputc ('\n', stderr);
    }
    writer.reset();
    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("cannot move the result to " + outFile.getFullPathName(), runError);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
