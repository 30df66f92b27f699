// brv720-render: runs audio files through the effect offline, with the same processor that the
// plug-ins run: one file, or a batch of files and folders rendered in parallel.

#include "app/FileRender.h"
#include "plugin/Brv720Processor.h"
#include "plugin/PresetFolder.h"
#include "plugin/StateDocument.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <unistd.h>

namespace
{
// Printed by --help, and followed by the list of parameters that printParameters generates, which
// is why the text ends at "parameters:".
constexpr const char* usage = R"(usage: brv720-render IN OUT [options]
       brv720-render IN... --out-dir DIR [--jobs N] [--overwrite] [--print-jobs] [options]
       brv720-render --list-presets

Runs IN (WAV, AIFF or FLAC, mono or stereo; further channels pass through untouched) through
the KAV BRV 720 at the file's own sample rate and writes OUT, of the same length. With
--out-dir, every IN (a file, or a folder's WAV, AIFF and FLAC files) is rendered into DIR under
its own name, with the output format's ending; the files render in parallel.

  --set id=value   a parameter in its own units (listed below), 0/1 for a switch, or a choice's number;
                   out-of-range values are limited to the range, with a warning
  --preset NAME    a factory preset or one of the user's presets, by name (any case),
                   laid over the defaults as a host applies it; first of all
  --state FILE     a state saved with the standalone's "Save current state...", its
                   settings file, or a user preset's file; applied after the preset and
                   before the --set values
  --list-presets   lists the factory presets and the user's presets by group
  --block N        block size in samples (default 512)
  --format F       wav, flac or aiff (by default the output's ending: .wav, .flac, .aiff or
                   .aif; wav for a batch); wav24 and wav32f are wav at 24 bits and 32-bit float
  --bits B         16, 24 (default) or 32f (32-bit float, WAV only, which keeps values above
                   full scale)
  --dither D       tpdf (default) or none: at 16 and 24 bits the output is dithered with
                   triangular noise from a fixed seed, or rounded to the nearest step
  --out-dir DIR    renders every IN into DIR (made if missing)
  --jobs N         files rendered at once in a batch (default: one per processor core)
  --overwrite      a batch replaces outputs that exist; without it they are reported and kept
  --print-jobs     prints a batch as one command line per file, for GNU parallel, and renders
                   nothing
  --report FILE    writes the levels of every file as JSON
  --quiet          no progress line (it shows only on a terminal anyway)

The effect is fully in from the first sample: the switches, the mix and the equaliser stand
where the settings put them, as in a host long after the effect started. With quality HQ the
output is moved back by the effect's latency, so that it lines up with the input. At the end,
each file's sample peak, true peak and integrated loudness (EBU R128) going in and coming out
are printed as a table.

parameters:
)";

// The parameter list of the help, from the parameter table.
void printParameters()
{
    // Each parameter is printed in one of three forms: a switch, a list of numbered choices, or a
    // numeric range with its unit.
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

// Returns the code it is given, so that callers can write return fail (...).
int fail (const juce::String& message, int code)
{
    std::fprintf (stderr, "brv720-render: %s\n", message.toRawUTF8());
    return code;
}

// 2 for a mistake on the command line, and 1 for a failure while reading, writing or rendering.
constexpr int usageError = 2, runError = 1;

std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    // The whole trimmed text has to be the number, so "12abc" is refused. Infinity and NaN are
    // refused, and so is an empty string, at 743.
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
    // The file is read in one of three ways: a settings file's base64 "filterState", a state
    // document in plain text turned into the binary form, or the bytes as they are. If several
    // VALUE entries are named filterState, the last one that decodes wins.
    if (const auto xml = juce::parseXML (block.toString()); xml != nullptr && xml->hasTagName ("PROPERTIES"))
    {
        for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "filterState")
                if (juce::MemoryBlock decoded; decoded.fromBase64Encoding (value->getStringAttribute ("val")))
                    block = decoded;
    }
    else if (const auto document = kav::engine::readStateText (block.toString()))
        juce::AudioProcessor::copyXmlToBinary (*document, block);
    // Whatever the block has become must read as a state document, or the file is refused.
    if (kav::engine::readStateDocument (block.getData(), static_cast<int> (block.getSize())) == nullptr)
        return std::nullopt;
    return block;
}

// The factory presets, then the user's, by name ignoring case.
std::optional<kav::engine::Preset> findPreset (const juce::String& name, const kav::engine::PresetFolder::Listing& user)
{
    // Factory presets are searched first, so a user preset with the same name as a factory one is
    // never chosen.
    for (const auto* list : { &kav::engine::factoryPresets(), &user.presets })
        for (const auto& preset : *list)
            if (preset.name.equalsIgnoreCase (name.trim()))
                return preset;
    return std::nullopt;
}

void listPresets (const kav::engine::PresetFolder& folder)
{
    // Groups are listed in the order they first appear among the factory presets, and the user's
    // presets go last, under "User".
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

// What every file of a render is given: the preset, the state and the values, in that order.
struct Settings
{
    std::optional<kav::engine::Preset> preset;
    std::optional<juce::MemoryBlock> state;
    std::vector<std::pair<juce::String, float>> values; // normalised, checked
};

void applySettings (Brv720Processor& processor, const Settings& settings)
{
    // The order matters: the state overrides the preset, and the --set values override both.
    if (settings.preset)
        kav::engine::applyPreset (processor, *settings.preset);
    if (settings.state)
        processor.setStateInformation (settings.state->getData(), static_cast<int> (settings.state->getSize()));
    for (const auto& [id, value] : settings.values)
        processor.parameters().getParameter (id)->setValueNotifyingHost (value);
}

// One input and where it goes; a job that is refused before it starts carries its reason.
struct Job
{
    juce::File in, out;
    juce::String refused;
    // A refused single render keeps its code, either usageError or runError. A refused batch job
    // always reports runError.
    int refusedCode = runError;
    double seconds = 0.0; // the input's length
    double sampleRate = 0.0;
    // Written by the job's render thread and read by the message thread for the progress line.
    std::atomic<juce::int64> framesDone { 0 };
    kav::render::FileResult result;
    bool rendered = false;
};

bool isAudioFile (const juce::File& file)
{
    return file.hasFileExtension ("wav;wave;aif;aiff;flac");
}

// The files a batch's input names: the file itself, or a folder's audio files by name.
juce::Array<juce::File> expandInput (const juce::File& input)
{
    juce::Array<juce::File> files;
    if (! input.isDirectory())
    {
        files.add (input);
        return files;
    }
    // Only the folder's own files, without subfolders. They are sorted so that a batch runs in a
    // fixed order.
    for (const auto& entry : juce::RangedDirectoryIterator (input, false, "*", juce::File::findFiles))
        if (isAudioFile (entry.getFile()))
            files.add (entry.getFile());
    files.sort();
    return files;
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    std::error_code error;
    // The paths are equal, or they name the same filesystem object, as through a link. The
    // error_code form gives false, not an exception, when either path does not exist, as a new
    // output does not.
    return a == b || std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

// A word for the shell: quoted as it stands.
juce::String shellWord (const juce::String& word)
{
    // Inside single quotes the shell takes everything literally except a quote itself, which is
    // closed, escaped and reopened. So it's becomes 'it'\''s'.
    return "'" + word.replace ("'", "'\\''") + "'";
}

juce::String decibels (double value, const char* unit)
{
    // One decimal place. Minus infinity, for silence, prints as "-inf".
    return std::isfinite (value) ? juce::String (value, 1) + " " + unit : juce::String ("-inf ") + unit;
}

juce::var levelsObject (const kav::render::Levels& levels)
{
    // Rounded to two decimals. A value that is not finite becomes an empty var, which the JSON
    // writes as null.
    const auto number = [] (double v) { return std::isfinite (v) ? juce::var (std::round (v * 100.0) / 100.0) : juce::var(); };
    auto* object = new juce::DynamicObject();
    object->setProperty ("samplePeakDbfs", number (levels.samplePeak));
    object->setProperty ("truePeakDbtp", number (levels.truePeak));
    object->setProperty ("loudnessLufs", number (levels.loudness));
    return object;
}

// One line on standard error while files render: how many are done, how much of the audio, how
// fast and how long it has to go.
class Progress
{
public:
    explicit Progress (bool shown) : visible (shown) {}

    void show (int filesDone, int files, double secondsDone, double seconds)
    {
        // Ten times a second at most, however quickly files end.
        const auto now = std::chrono::steady_clock::now();
        // A hidden Progress returns here before it draws anything.
        if (! visible || now - shownAt < std::chrono::milliseconds (100))
            return;
        shownAt = now;
        const double elapsed = std::chrono::duration<double> (now - start).count();
        // The speed is seconds of audio per second of wall time. With 60 s rendered in 10 s the
        // speed is 6x, and with 120 s in all, (120 - 60) / 6 leaves 10 s, shown as 0:10.
        const double speed = elapsed > 0.0 ? secondsDone / elapsed : 0.0;
        const auto left = speed > 0.0 ? static_cast<int> ((seconds - secondsDone) / speed + 0.5) : 0;
        // "\r\033[K" goes back to the start of the line and erases it, so each call redraws the
        // same line.
        std::fprintf (stderr, "\r\033[K%d of %d files, %3d %%, %.0fx real time, %d:%02d left", filesDone, files,
                      seconds > 0.0 ? static_cast<int> (100.0 * secondsDone / seconds) : 100, speed, left / 60, left % 60);
        std::fflush (stderr);
        shownLine = true;
    }

    // Takes the line away, so that a message or the end can be written in its place.
    void clear()
    {
        // Erases only when a line was drawn, so that a hidden or already cleared Progress writes
        // nothing.
        if (std::exchange (shownLine, false))
            std::fputs ("\r\033[K", stderr);
    }

private:
    bool visible;
    bool shownLine = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), shownAt;
};

// Renders the jobs, as many at a time as asked. The processors are made, set and destroyed on
// this, the message thread; the jobs' threads only prepare them and process.
void renderJobs (std::vector<std::unique_ptr<Job>>& jobs, const Settings& settings, const kav::render::OutputFormat& format, int blockSize,
                 int parallel, Progress& progress)
{
    // One render in progress: its job, the processor it owns and the thread that renders it.
    // finished is guarded by lock.
    struct Running
    {
        Job* job;
        std::unique_ptr<Brv720Processor> processor;
        std::thread thread;
        bool finished = false;
    };
    std::mutex lock;
    std::condition_variable ended;
    std::vector<std::unique_ptr<Running>> running;
    double totalSeconds = 0.0;
    for (const auto& job : jobs)
        totalSeconds += job->refused.isEmpty() ? job->seconds : 0.0;
    int filesDone = 0;
    size_t next = 0;
    const int files = static_cast<int> (std::count_if (jobs.begin(), jobs.end(), [] (const auto& job) { return job->refused.isEmpty(); }));

    while (next < jobs.size() || ! running.empty())
    {
        // Starts jobs until the number given in parallel are running, passing over refused ones.
        while (static_cast<int> (running.size()) < parallel && next < jobs.size())
        {
            Job& job = *jobs[next++];
            if (job.refused.isNotEmpty())
                continue;
            auto slot = std::make_unique<Running>();
            slot->job = &job;
            // Made and set here, before its thread starts, so that the thread only prepares it and
            // processes.
            slot->processor = std::make_unique<Brv720Processor>();
            applySettings (*slot->processor, settings);
            // The thread holds a plain pointer to its slot, which stays valid because the slot
            // stays in running until the thread has been joined.
            slot->thread = std::thread ([&, s = slot.get()] {
                auto result = kav::render::renderFile (*s->processor, s->job->in, s->job->out, format, blockSize, s->job->framesDone);
                // The result and finished are written under the lock, so that the waiting loop
                // sees a complete result.
                const std::scoped_lock guard (lock);
                s->job->result = std::move (result);
                s->finished = true;
                ended.notify_one();
            });
            running.push_back (std::move (slot));
        }

        {
            std::unique_lock guard (lock);
            // Waits for a render to end, but for at most 100 ms, so that the progress line keeps
            // moving while long files render.
            ended.wait_for (guard, std::chrono::milliseconds (100),
                            [&] { return std::any_of (running.begin(), running.end(), [] (const auto& r) { return r->finished; }); });
        }
        // Every finished slot is joined and its processor destroyed here, on this thread, and it
        // is then removed, which frees its place for the next job.
        for (auto it = running.begin(); it != running.end();)
        {
            if (! (*it)->finished)
            {
                ++it;
                continue;
            }
            (*it)->thread.join();
            (*it)->processor.reset();
            Job& job = *(*it)->job;
            job.rendered = job.result.error.isEmpty();
            ++filesDone;
            // A failed file is reported at once, with the progress line erased first so that the
            // message stands on its own line.
            if (! job.rendered)
            {
                progress.clear();
                fail (job.result.error, runError);
            }
            it = running.erase (it);
        }
        double secondsDone = 0.0;
        // Refused jobs have a sample rate of 0 and are left out, which also avoids dividing by
        // zero.
        for (const auto& job : jobs)
            if (job->sampleRate > 0.0)
                secondsDone += static_cast<double> (job->framesDone.load()) / job->sampleRate;
        progress.show (filesDone, files, secondsDone, totalSeconds);
    }
    progress.clear();
}

int run (const juce::StringArray& args)
{
    // --help and --version are acted on wherever they appear, before any other argument is
    // checked.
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
    juce::String presetName, stateFile, formatName, bitsName, ditherName, outDirName, reportName;
    int blockSize = 512;
    // hardware_concurrency can return 0, so at least one job runs.
    int parallel = std::max (1, static_cast<int> (std::thread::hardware_concurrency()));
    bool overwrite = false, quiet = false, printJobs = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--set" || a == "--preset" || a == "--state" || a == "--block" || a == "--format" || a == "--bits" || a == "--dither"
            || a == "--out-dir" || a == "--jobs" || a == "--report")
        {
            if (! hasValue)
                return fail (a + " needs a value (see --help)", usageError);
            // These options take the next argument as their value, and the loop moves past it.
            const auto& v = args[++i];
            // Accepts only whole numbers inside the range, so "2.5" and "0" are refused as --jobs
            // values.
            const auto whole = [&v] (int low, int high) -> std::optional<int> {
                if (const auto n = parseNumber (v); n && *n >= low && *n <= high && *n == std::floor (*n))
                    return static_cast<int> (*n);
                return std::nullopt;
            };
            if (a == "--set")
                sets.add (v);
            else if (a == "--preset")
                presetName = v;
            else if (a == "--state")
                stateFile = v;
            else if (a == "--format")
                formatName = v;
            else if (a == "--bits")
                bitsName = v;
            else if (a == "--dither")
                ditherName = v;
            else if (a == "--out-dir")
                outDirName = v;
            else if (a == "--report")
                reportName = v;
            else if (a == "--jobs")
            {
                if (const auto n = whole (1, 256))
                    parallel = *n;
                else
                    return fail ("--jobs takes a whole number from 1 to 256, not '" + v + "'", usageError);
            }
            else if (const auto n = whole (1, 65536))
                blockSize = *n;
            else
                return fail ("--block takes a whole number of samples from 1 to 65536, not '" + v + "'", usageError);
        }
        else if (a == "--overwrite")
            overwrite = true;
        else if (a == "--quiet")
            quiet = true;
        else if (a == "--print-jobs")
            printJobs = true;
        else if (a.startsWith ("--") && a != "--list-presets")
            return fail ("unknown option " + a + " (see --help)", usageError);
        else
            positional.add (a);
    }
    Brv720Processor processor;
    // The processor is used to look up presets and parameters. It is never rendered; each job gets
    // a processor of its own.
    const kav::engine::PresetFolder userPresets (kav::engine::PresetFolder::userFolder(), processor);
    if (args.contains ("--list-presets"))
    {
        listPresets (userPresets);
        return 0;
    }
    const bool batch = outDirName.isNotEmpty();
    // A batch needs at least one input, and a single render needs exactly an input and an output.
    if (batch ? positional.isEmpty() : positional.size() != 2)
        return fail (batch ? "expected one or more inputs for --out-dir (see --help)" : "expected an input and an output file (see --help)",
                     usageError);
    if (! batch && printJobs)
        return fail ("--print-jobs prints a batch: give it --out-dir", usageError);

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // The output's format, settled before any work: from --format, or from the output's ending.
    kav::render::OutputFormat format;
    const auto singleOut = batch ? juce::File() : cwd.getChildFile (positional[1]);
    if (formatName.isEmpty())
        formatName = batch ? "wav" : singleOut.getFileExtension().fromFirstOccurrenceOf (".", false, false).toLowerCase();
    // wav24 is plain WAV at the default 24 bits.
    if (formatName == "wav" || formatName == "wave" || formatName == "wav24")
        format.container = kav::render::OutputFormat::Container::wav;
    else if (formatName == "wav32f")
    {
        format.container = kav::render::OutputFormat::Container::wav;
        format.bits = 32;
    }
    else if (formatName == "flac")
        format.container = kav::render::OutputFormat::Container::flac;
    else if (formatName == "aiff" || formatName == "aif")
        format.container = kav::render::OutputFormat::Container::aiff;
    else if (args.contains ("--format"))
        return fail ("unknown format '" + formatName + "': wav, flac or aiff (or wav24, wav32f)", usageError);
    else
        return fail ("cannot tell the format from '" + singleOut.getFileName() + "': end it in .wav, .flac or .aiff, or give --format",
                     usageError);
    if (bitsName.isNotEmpty())
    {
        // wav24 and wav32f already fix the bit depth, so they cannot be combined with --bits.
        if (formatName == "wav24" || formatName == "wav32f")
            return fail ("--format " + formatName + " already sets the bits: use --format wav with --bits", usageError);
        if (bitsName == "16" || bitsName == "24")
            format.bits = bitsName.getIntValue();
        else if (bitsName == "32f")
            format.bits = 32;
        else
            return fail ("--bits takes 16, 24 or 32f, not '" + bitsName + "'", usageError);
    }
    if (format.bits == 32 && format.container != kav::render::OutputFormat::Container::wav)
        return fail ("32-bit float is written as WAV only: FLAC and AIFF take 16 or 24 bits", usageError);
    if (ditherName.isNotEmpty() && ditherName != "tpdf" && ditherName != "none")
        return fail ("--dither takes tpdf or none, not '" + ditherName + "'", usageError);
    // Dither is on unless "none" is given, so leaving --dither out means TPDF.
    format.dither = ditherName != "none";
    // A single output has to end in one of the format's endings: --format flac with out.wav is
    // refused.
    if (! batch && ! format.extensions().contains (singleOut.getFileExtension().toLowerCase()))
        return fail ("'" + singleOut.getFileName() + "' does not end in " + format.extensions().joinIntoString (" or ") + " for the "
                         + formatName + " format",
                     usageError);

    Settings settings;
    if (presetName.isNotEmpty())
    {
        settings.preset = findPreset (presetName, userPresets.list());
        if (! settings.preset)
            return fail ("no preset named '" + presetName + "' (see --list-presets)", usageError);
    }
    if (stateFile.isNotEmpty())
    {
        settings.state = readStateFile (cwd.getChildFile (stateFile));
        if (! settings.state)
            return fail ("cannot read a state from " + stateFile, runError);
    }
    for (const auto& s : sets)
    {
        // The id is the text before the first '=', and the value is the text after it. A --set
        // without '=' is reported as an unknown parameter.
        const auto id = s.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = s.fromFirstOccurrenceOf ("=", false, false);
        auto* parameter = processor.parameters().getParameter (id);
        if (parameter == nullptr || ! s.containsChar ('='))
            return fail ("unknown parameter '" + id + "' (see --help for the list)", usageError);
        const auto value = parseNumber (text);
        if (! value)
            return fail ("'" + text + "' is not a number, in --set " + s, usageError);
        const auto& range = parameter->getNormalisableRange();
        // Out-of-range values are limited, not refused. With a range of -12 to 12, the value 20
        // becomes 12, with a warning.
        const auto limited = juce::jlimit ((double) range.start, (double) range.end, *value);
        if (limited != *value)
            std::fprintf (stderr, "brv720-render: warning: %s=%s is outside %g to %g, using %g\n", id.toRawUTF8(), text.toRawUTF8(),
                          (double) range.start, (double) range.end, limited);
        // Stored in the 0 to 1 form that applySettings passes to the parameter.
        settings.values.emplace_back (id, range.convertTo0to1 (static_cast<float> (limited)));
    }

    // The jobs: each input with its output, refused here when it cannot be rendered.
    std::vector<std::unique_ptr<Job>> jobs;
    const auto outDir = cwd.getChildFile (outDirName);
    // The output folder is made if it is missing, before any input is looked at.
    if (batch && ! outDir.isDirectory() && ! outDir.createDirectory())
        return fail ("cannot make the folder " + outDir.getFullPathName(), runError);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::Array<juce::File> inputs;
    if (batch)
        for (const auto& name : positional)
            inputs.addArray (expandInput (cwd.getChildFile (name)));
    else
        inputs.add (cwd.getChildFile (positional[0]));
    for (const auto& in : inputs)
    {
        auto job = std::make_unique<Job>();
        job->in = in;
        // A batch output takes the input's name with the format's first ending, so "a.aif"
        // rendered as FLAC becomes "a.flac".
        job->out = batch ? outDir.getChildFile (in.getFileNameWithoutExtension() + format.extensions()[0]) : singleOut;
        // The checks run in order, and the first one that fails gives the job's reason.
        if (! in.existsAsFile())
            job->refused = "no input file " + in.getFullPathName();
        else if (sameFile (in, job->out))
        {
            job->refused = (batch ? in.getFullPathName() + ": " : juce::String()) + "the output would overwrite the input";
            job->refusedCode = batch ? runError : usageError;
        }
        else if (! job->out.getParentDirectory().isDirectory())
            job->refused = "no folder " + job->out.getParentDirectory().getFullPathName() + " for the output";
        else if (batch && job->out.exists() && ! overwrite)
            job->refused = job->out.getFullPathName() + " exists (--overwrite replaces it)";
        else if (std::any_of (jobs.begin(), jobs.end(), [&] (const auto& other) { return other->out == job->out && other->refused.isEmpty(); }))
            job->refused = in.getFullPathName() + ": another input already renders to " + job->out.getFileName();
        else if (std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (in)); reader == nullptr)
            job->refused = "cannot read " + in.getFullPathName() + " as WAV, AIFF or FLAC";
        else
        {
            job->sampleRate = reader->sampleRate;
            job->seconds = static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
        }
        jobs.push_back (std::move (job));
    }
    // Empty only for a batch whose folders hold no audio files.
    if (jobs.empty())
        return fail ("no WAV, AIFF or FLAC files in " + positional.joinIntoString (", "), runError);

    if (printJobs)
    {
        // Each line renders one file on its own, whichever machine runs it.
        juce::StringArray common;
        if (settings.preset)
            common.addArray ({ "--preset", settings.preset->name });
        if (stateFile.isNotEmpty())
            common.addArray ({ "--state", cwd.getChildFile (stateFile).getFullPathName() });
        for (const auto& s : sets)
            common.addArray ({ "--set", s });
        // No --format is needed: each output ends in the format's first ending, which the
        // single-file form reads back as the format. --bits and --dither are always written out.
        common.addArray ({ "--block", juce::String (blockSize), "--bits", format.bits == 32 ? "32f" : juce::String (format.bits), "--dither",
                           format.dither ? "tpdf" : "none", "--quiet" });
        // Every path is given in full, so each line works from any working directory.
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        for (const auto& job : jobs)
        {
            if (job->refused.isNotEmpty())
            {
                fail (job->refused, runError);
                continue;
            }
            juce::StringArray words { self, job->in.getFullPathName(), job->out.getFullPathName() };
            words.addArray (common);
            for (auto& word : words)
                word = shellWord (word);
            std::printf ("%s\n", words.joinIntoString (" ").toRawUTF8());
        }
        // Refused files are reported and make the exit code 1, while the lines for the other files
        // are still printed.
        return std::any_of (jobs.begin(), jobs.end(), [] (const auto& job) { return job->refused.isNotEmpty(); }) ? runError : 0;
    }

    for (const auto& job : jobs)
        if (job->refused.isNotEmpty())
        {
            // A refused single render ends the program with its own code. A refused batch job is
            // reported, and the other files still render.
            if (! batch)
                return fail (job->refused, job->refusedCode);
            fail (job->refused, runError);
        }

    // The progress line is drawn only when standard error is a terminal and --quiet is not given.
    Progress progress (! quiet && isatty (STDERR_FILENO));
    renderJobs (jobs, settings, format, blockSize, batch ? parallel : 1, progress);

    // The levels, as a table and, when asked, as JSON.
    juce::Array<juce::var> reported;
    bool headed = false;
    for (const auto& job : jobs)
    {
        // Every job gets an entry, refused and failed ones too, with a null error when it
        // rendered.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("input", job->in.getFullPathName());
        entry->setProperty ("output", job->out.getFullPathName());
        const auto error = job->refused.isNotEmpty() ? job->refused : job->result.error;
        entry->setProperty ("error", error.isEmpty() ? juce::var() : juce::var (error));
        if (job->rendered)
        {
            entry->setProperty ("in", levelsObject (job->result.input));
            entry->setProperty ("out", levelsObject (job->result.output));
            // The heading is printed once, just before the first file that rendered.
            if (! std::exchange (headed, true))
                std::printf ("%-28s %11s %11s %11s   %11s %11s %11s\n", "", "in: peak", "true peak", "loudness", "out: peak", "true peak",
                             "loudness");
            const auto& in = job->result.input;
            const auto& out = job->result.output;
            std::printf ("%-28s %11s %11s %11s   %11s %11s %11s\n", job->in.getFileName().toRawUTF8(), decibels (in.samplePeak, "dBFS").toRawUTF8(),
                         decibels (in.truePeak, "dBTP").toRawUTF8(), decibels (in.loudness, "LUFS").toRawUTF8(),
                         decibels (out.samplePeak, "dBFS").toRawUTF8(), decibels (out.truePeak, "dBTP").toRawUTF8(),
                         decibels (out.loudness, "LUFS").toRawUTF8());
        }
        reported.add (entry);
    }
    // Refused jobs were never rendered, so they count as failed as well.
    const bool anyFailed = std::any_of (jobs.begin(), jobs.end(), [] (const auto& job) { return ! job->rendered; });
    if (reportName.isNotEmpty())
    {
        auto* report = new juce::DynamicObject();
        report->setProperty ("files", reported);
        const auto text = juce::JSON::toString (juce::var (report));
        // The report path is taken relative to the working directory. If the report cannot be
        // written, the program exits with 1 even when every file rendered.
        if (! cwd.getChildFile (reportName).replaceWithText (text + "\n"))
            return fail ("cannot write the report " + reportName, runError);
    }
    return anyFailed ? runError : 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    // argv[0], the program's own name, is skipped.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
