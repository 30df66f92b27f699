// brv720-render, run as a user runs it: the built program on real audio files.
#include "StateFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// exitCode is -1 when the program could not be started; output holds stdout and stderr together.
struct Result
{
    int exitCode;
    juce::String output;
};

// Runs the built program, whose path comes from BRV720_RENDER_PATH, with folder as its working
// directory, so relative paths in args resolve inside the test's folder. Returns once the process
// ends or after a 60-second wait.
Result render (const juce::StringArray& args, const juce::File& folder)
{
    juce::StringArray command { BRV720_RENDER_PATH };
    command.addArray (args);
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The child takes the working directory at launch. So the change is undone right after start,
    // before the start result is checked, and the test process is left where it was.
    folder.setAsCurrentWorkingDirectory();
    juce::ChildProcess process;
    const bool started = process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    previous.setAsCurrentWorkingDirectory();
    if (! started)
        return { -1, "did not start" };
    // Reads until the child closes its output, so the wait that follows only collects the exit
    // code.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { static_cast<int> (process.getExitCode()), output };
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 24)
{
    // A JUCE FileOutputStream on an existing file writes at its end, so the old file is removed
    // first, or the new WAV would be appended to it.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    auto options = juce::AudioFormatWriterOptions {}.withSampleRate (rate).withNumChannels (audio.getNumChannels()).withBitsPerSample (bits);
    // Only 32 bits selects floating-point samples; 16 and 24 stay integer PCM.
    if (bits == 32)
        options = options.withSampleFormat (juce::AudioFormatWriterOptions::SampleFormat::floatingPoint);
    // The writer takes over the stream and flushes the file when it is destroyed at the end of
    // this function. The ASSERTs return early from this void function on failure.
    auto writer = juce::WavAudioFormat().createWriterFor (stream, options);
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// Returns an empty buffer for a file no registered format can read. The file's sample rate goes to
// rate when a pointer is given.
juce::AudioBuffer<float> readAudio (const juce::File& file, double* rate = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    return audio;
}

juce::AudioBuffer<float> sine (int channels, int length, double rate, double amplitude = 1.0, double f = 1000.0)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, (float) (amplitude * std::sin (2.0 * std::numbers::pi * f * i / rate + c)));
    return audio;
}

struct Folder
{
    // TemporaryFile only supplies a unique path; a directory is made there, and every test starts
    // with in.wav in it: one second of 48 kHz stereo, a 1 kHz sine at amplitude 0.5.
    Folder()
    {
        dir.getFile().createDirectory();
        writeWav (file ("in.wav"), sine (2, 48000, 48000.0, 0.5), 48000.0);
    }
    juce::File file (const char* name) const { return dir.getFile().getChildFile (name); }
    juce::TemporaryFile dir;
};
} // namespace

TEST (RenderTool, BadInvocationsSayWhatIsWrong)
{
    Folder f;
    // With in.wav these make three files, the count checked after each failed run below.
    f.file ("junk.wav").replaceWithText ("not audio");
    f.file ("state.txt").replaceWithText ("<PROPERTIES/>");
    struct Row
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    // Exit code 1 marks an input, state or output folder that cannot be used; 2 marks a command
    // line that is wrong in itself. For example, "drive" with no "=value" is reported as an
    // unknown parameter named 'drive'.
    const Row rows[] = {
        { { "missing.wav", "out.wav" }, 1, "no input file" },
        { { "junk.wav", "out.wav" }, 1, "cannot read" },
        { { "in.wav", "out.wav", "--set", "nope=1" }, 2, "unknown parameter 'nope'" },
        { { "in.wav", "out.wav", "--set", "drive" }, 2, "unknown parameter 'drive'" },
        { { "in.wav", "out.wav", "--set", "drive=loud" }, 2, "'loud' is not a number" },
        { { "in.wav", "out.wav", "--set", "drive=nan" }, 2, "'nan' is not a number" },
        { { "in.wav", "out.wav", "--state", "state.txt" }, 1, "cannot read a state from state.txt" },
        { { "in.wav", "out.wav", "--state", "nowhere.state" }, 1, "cannot read a state" },
        { { "in.wav", "in.wav" }, 2, "would overwrite the input" },
        { { "in.wav", "./in.wav" }, 2, "would overwrite the input" },
        { { "in.wav", "no/such/folder/out.wav" }, 1, "no folder" },
        { { "in.wav", "out.wav", "--format", "mp3" }, 2, "unknown format 'mp3'" },
        { { "in.wav", "out.mp3" }, 2, "cannot tell the format from 'out.mp3'" },
        { { "in.wav", "out.mp3", "--format", "wav" }, 2, "'out.mp3' does not end in .wav or .wave" },
        { { "in.wav", "out.wav", "--format", "flac" }, 2, "does not end in .flac" },
        { { "in.wav", "out.flac", "--bits", "32f" }, 2, "32-bit float is written as WAV only" },
        { { "in.wav", "out.wav", "--bits", "8" }, 2, "--bits takes 16, 24 or 32f" },
        { { "in.wav", "out.wav", "--format", "wav32f", "--bits", "16" }, 2, "already sets the bits" },
        { { "in.wav", "out.wav", "--dither", "shaped" }, 2, "--dither takes tpdf or none" },
        { { "in.wav", "--out-dir", "rendered", "--jobs", "0" }, 2, "--jobs takes a whole number" },
        { { "in.wav", "out.wav", "--block", "0" }, 2, "--block takes a whole number" },
        { { "in.wav", "out.wav", "--block" }, 2, "--block needs a value" },
        { { "in.wav" }, 2, "expected an input and an output" },
        { { "in.wav", "out.wav", "--loud" }, 2, "unknown option --loud" },
    };
    for (const auto& row : rows)
    {
        const auto result = render (row.args, f.dir.getFile());
        EXPECT_EQ (result.exitCode, row.exitCode) << row.args.joinIntoString (" ");
        // Each message starts with the program's name and must contain the row's text.
        EXPECT_TRUE (result.output.startsWith ("brv720-render: ") && result.output.contains (row.message))
            << row.args.joinIntoString (" ") << ": " << result.output;
        EXPECT_EQ (result.output.trimEnd().indexOfChar ('\n'), -1) << "one line";
        EXPECT_FALSE (f.file ("out.wav").exists()) << "nothing half-written";
        // Three files is the folder as set up: in.wav, junk.wav and state.txt. Any extra file
        // would be a leftover of the failed run.
        EXPECT_EQ (f.dir.getFile().getNumberOfChildFiles (juce::File::findFiles), 3) << "no temporary left";
    }

    const auto help = render ({ "--help" }, f.dir.getFile());
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("fully in from the first sample"));
    // The version line is built from the plugin's version macro, so the expected text changes with
    // the build's version.
    EXPECT_EQ (render ({ "--version" }, f.dir.getFile()).output.trim(), juce::String ("brv720-render ") + JucePlugin_VersionString + " (KAV BRV 720)");
}

TEST (RenderTool, DefaultsKeepAFullScaleSineWithinAHundredthOfADecibel)
{
    Folder f;
    // Two seconds of a full-scale 1 kHz sine, written as 32-bit float so that no quantisation
    // enters the comparison.
    writeWav (f.file ("full.wav"), sine (2, 96000, 48000.0), 48000.0, 32);
    const auto result = render ({ "full.wav", "out.wav", "--format", "wav32f" }, f.dir.getFile());
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto out = readAudio (f.file ("out.wav"));
    ASSERT_EQ (out.getNumSamples(), 96000);
    // The last half second, long after the fade-in and the equaliser's glide.
    for (int c = 0; c < 2; ++c)
    {
        double sumSin = 0, sumCos = 0;
        // 24000 samples at 48 kHz hold exactly 500 cycles of 1 kHz. Correlating with sin and cos
        // therefore gives amplitude times 12000 for the sine's part, whatever its phase.
        for (int i = 72000; i < 96000; ++i)
        {
            const double w = 2.0 * std::numbers::pi * 1000.0 * i / 48000.0;
            sumSin += out.getSample (c, i) * std::sin (w);
            sumCos += out.getSample (c, i) * std::cos (w);
        }
        // Scaled back: 2 * hypot / 24000. A unit sine gives 2 * 12000 / 24000 = 1, that is 0 dB;
        // channel 1's 1-radian offset moves only the sin/cos split.
        const double amplitude = 2.0 * std::hypot (sumSin, sumCos) / 24000.0;
        EXPECT_NEAR (20.0 * std::log10 (amplitude), 0.0, 0.01) << "channel " << c;
    }
}

// HQ is listed, and its renders line up with the input as Standard's do: its latency is taken
// out, and the file keeps its length.
TEST (RenderTool, HqRendersLineUpWithTheInput)
{
    Folder f;
    const auto help = render ({ "--help" }, f.dir.getFile());
    // The help text must carry the quality parameter's line word for word.
    EXPECT_TRUE (help.output.contains ("quality    Standard (0) or HQ (1), default Standard")) << help.output;

    juce::AudioBuffer<float> impulse (2, 48000);
    impulse.clear();
    impulse.setSample (0, 30000, 0.5f);
    // The second channel's impulse is on the very last sample, so it can only reach the output at
    // its own place if the render flushes the HQ path's delay past the end of the input.
    impulse.setSample (1, 47999, 0.5f);
    writeWav (f.file ("impulse.wav"), impulse, 48000.0, 32);
    for (const char* quality : { "quality=0", "quality=1" })
    {
        SCOPED_TRACE (quality);
        // A block of 333 does not divide 48000 (144 full blocks and a 48-sample remainder), so a
        // partial last block is covered too.
        const auto result = render ({ "impulse.wav", "out.wav", "--set", quality, "--format", "wav32f", "--block", "333" }, f.dir.getFile());
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto out = readAudio (f.file ("out.wav"));
        ASSERT_EQ (out.getNumSamples(), 48000);
        for (int c = 0; c < 2; ++c)
        {
            const auto* samples = out.getReadPointer (c);
            // Searching only the second half skips anything near the start; the loudest sample
            // must sit exactly where the input's impulse was.
            const auto peak = std::max_element (samples + 24000, samples + 48000, [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (peak - samples, c == 0 ? 30000 : 47999) << "channel " << c;
        }
    }
}

TEST (RenderTool, BothSectionsOutPassTheInputThroughFromTheFirstSample)
{
    Folder f;
    juce::AudioBuffer<float> noise (3, 48000);
    juce::Random random (3);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 48000; ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);
    // Three channels at 44.1 kHz check that channel count and rate survive the render, not just
    // stereo at 48 kHz.
    writeWav (f.file ("three.wav"), noise, 44100.0, 32);
    // With pre_in=0 and eq_in=0 the input must come through unchanged, so every sample is compared
    // for exact equality.
    const auto result = render ({ "three.wav", "out.wav", "--set", "pre_in=0", "--set", "eq_in=0", "--format", "wav32f", "--block", "100" },
                                f.dir.getFile());
    ASSERT_EQ (result.exitCode, 0) << result.output;
    double rate = 0;
    const auto out = readAudio (f.file ("out.wav"), &rate);
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (out.getNumChannels(), 3);
    ASSERT_EQ (out.getNumSamples(), 48000);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 48000; ++i)
            ASSERT_EQ (out.getSample (c, i), noise.getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST (RenderTool, StatesFromTheStandaloneAndSetValuesOnTop)
{
    Folder f;
    // The same settings three ways: --set values, a saved state block, the settings file.
    Brv720Processor source;
    state::setValue (source, "drive", 9.0f);
    state::setValue (source, "hf_gain", -6.0f);
    // The saved block is used twice: as raw bytes in saved.state, and base64-encoded under
    // "filterState" in a settings file written with the standalone's application name.
    const auto block = state::save (source);
    f.file ("saved.state").replaceWithData (block.getData(), block.getSize());
    juce::PropertiesFile::Options options;
    options.applicationName = "KAV BRV 720";
    juce::PropertiesFile settings (f.file ("app.settings"), options);
    settings.setValue ("filterState", block.toBase64Encoding());
    ASSERT_TRUE (settings.save());

    ASSERT_EQ (render ({ "in.wav", "a.wav", "--set", "drive=9", "--set", "hf_gain=-6" }, f.dir.getFile()).exitCode, 0);
    ASSERT_EQ (render ({ "in.wav", "b.wav", "--state", "saved.state" }, f.dir.getFile()).exitCode, 0);
    ASSERT_EQ (render ({ "in.wav", "c.wav", "--state", "app.settings" }, f.dir.getFile()).exitCode, 0);
    // d loads the state (drive 9, hf_gain -6) and then sets drive to 0. That leaves the same
    // values as e, which proves --set wins over the state.
    ASSERT_EQ (render ({ "in.wav", "d.wav", "--state", "saved.state", "--set", "drive=0" }, f.dir.getFile()).exitCode, 0);
    ASSERT_EQ (render ({ "in.wav", "e.wav", "--set", "hf_gain=-6" }, f.dir.getFile()).exitCode, 0);

    const auto bytes = [&] (const char* name) { juce::MemoryBlock m; f.file (name).loadFileAsData (m); return m; };
    EXPECT_EQ (bytes ("a.wav"), bytes ("b.wav"));
    EXPECT_EQ (bytes ("a.wav"), bytes ("c.wav"));
    EXPECT_EQ (bytes ("d.wav"), bytes ("e.wav")) << "--set applies after the state";
    // a and e differ only in drive, so a difference here shows that drive=9 reaches the audio.
    EXPECT_NE (bytes ("a.wav"), bytes ("e.wav"));

    // An out-of-range value is a warning, not an error: it is clamped, and the render still
    // succeeds and writes its full 48000 samples as FLAC.
    const auto warned = render ({ "in.wav", "w.flac", "--set", "hpf=500" }, f.dir.getFile());
    EXPECT_EQ (warned.exitCode, 0);
    EXPECT_TRUE (warned.output.contains ("warning: hpf=500 is outside 20 to 300, using 300")) << warned.output;
    EXPECT_EQ (readAudio (f.file ("w.flac")).getNumSamples(), 48000);
}

TEST (RenderTool, PresetsFromTheFactoryAndTheUserFolder)
{
    Folder f;
    // The user's folder lies in the test's own folder.
    const auto data = f.dir.getFile().getChildFile ("data");
    const auto presets = data.getChildFile ("KAV Audio/BRV 720/Presets");
    ASSERT_TRUE (presets.createDirectory());
    presets.getChildFile ("My Take.xml").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<BRV720 name="My Take" group="User">
  <PARAM id="drive" value="9"/>
  <PARAM id="hf_gain" value="-6"/>
</BRV720>
)");
    presets.getChildFile ("broken.xml").replaceWithText ("<BRV720");
    // Set before any run, so every child process inherits it and finds the user preset folder
    // under data.
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);

    const auto run = [&] (const juce::StringArray& args) { return render (args, f.dir.getFile()); };
    // set.wav spells out, by hand, the values the factory preset "Warm Vox" is expected to hold.
    ASSERT_EQ (run ({ "in.wav", "set.wav", "--set", "drive=4", "--set", "lf_gain=3", "--set", "hf_gain=-1.5", "--set", "sat=2" }).exitCode, 0);
    ASSERT_EQ (run ({ "in.wav", "factory.wav", "--preset", "Warm Vox" }).exitCode, 0);
    // Preset names match regardless of case ("warm vox", "MY TAKE"). --set applies on top of the
    // preset, so over.wav must equal the preset's values other than drive.
    ASSERT_EQ (run ({ "in.wav", "over.wav", "--preset", "warm vox", "--set", "drive=0" }).exitCode, 0);
    ASSERT_EQ (run ({ "in.wav", "over-set.wav", "--set", "lf_gain=3", "--set", "hf_gain=-1.5", "--set", "sat=2" }).exitCode, 0);
    ASSERT_EQ (run ({ "in.wav", "user-set.wav", "--set", "drive=9", "--set", "hf_gain=-6" }).exitCode, 0);
    ASSERT_EQ (run ({ "in.wav", "user.wav", "--preset", "MY TAKE" }).exitCode, 0);
    ASSERT_EQ (run ({ "in.wav", "user-file.wav", "--state", presets.getChildFile ("My Take.xml").getFullPathName() }).exitCode, 0);
    // The preset comes first, and a state is a whole state: it replaces the preset's values.
    ASSERT_EQ (run ({ "in.wav", "both.wav", "--state", "data/KAV Audio/BRV 720/Presets/My Take.xml", "--preset", "Warm Vox" }).exitCode, 0);

    const auto bytes = [&] (const char* name) { juce::MemoryBlock m; f.file (name).loadFileAsData (m); return m; };
    EXPECT_EQ (bytes ("factory.wav"), bytes ("set.wav"));
    EXPECT_EQ (bytes ("over.wav"), bytes ("over-set.wav"));
    EXPECT_EQ (bytes ("user.wav"), bytes ("user-set.wav"));
    EXPECT_EQ (bytes ("user-file.wav"), bytes ("user-set.wav"));
    EXPECT_EQ (bytes ("both.wav"), bytes ("user-set.wav"));
    // Shows the factory and user presets really differ, so the equalities above are not trivially
    // true.
    EXPECT_NE (bytes ("factory.wav"), bytes ("user.wav"));

    const auto unknown = run ({ "in.wav", "out.wav", "--preset", "Nope" });
    EXPECT_EQ (unknown.exitCode, 2);
    // The whole message is compared, so an unknown preset is one line and exit code 2, and no
    // output file is made.
    EXPECT_EQ (unknown.output.trim(), "brv720-render: no preset named 'Nope' (see --list-presets)");
    EXPECT_FALSE (f.file ("out.wav").exists());

    const auto listed = run ({ "--list-presets" });
    EXPECT_EQ (listed.exitCode, 0);
    EXPECT_TRUE (listed.output.startsWith ("Init\n  INIT\nVocal\n  Warm Vox\n  Silk Vocal\n")) << listed.output;
    EXPECT_TRUE (listed.output.contains ("\nInstrument\n  Acoustic Sparkle\n")) << listed.output;
    // broken.xml is the one unreadable file that the listing must count, after the User group.
    EXPECT_TRUE (listed.output.endsWith ("\nUser\n  My Take\n(1 file in " + presets.getFullPathName() + " could not be read)\n")) << listed.output;
    unsetenv ("XDG_DATA_HOME");
}

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock m;
    file.loadFileAsData (m);
    return m;
}

// Parses the JSON report; text that does not parse gives a void var, which makes the lookups in
// the test fail.
juce::var readReport (const juce::File& file)
{
    return juce::JSON::parse (file.loadFileAsString());
}
} // namespace

// A render is the effect from its first sample on: an impulse there comes out as the response of
// a processor whose fade-in and glides have long been done, in Standard and in HQ.
TEST (RenderTool, AnImpulseAtTheFirstSampleComesOutAsTheEffectsOwnResponse)
{
    Folder f;
    constexpr int length = 4800, block = 256;
    juce::AudioBuffer<float> impulse (2, length);
    impulse.clear();
    // The two channels get different values and signs, so a channel swap or a shared gain would
    // show up.
    impulse.setSample (0, 0, 0.5f);
    impulse.setSample (1, 0, -0.25f);
    writeWav (f.file ("impulse.wav"), impulse, 48000.0, 32);
    const std::pair<const char*, float> chain[] = { { "drive", 6.0f }, { "sat", 6.0f }, { "hpf", 80.0f }, { "mix", 80.0f },
                                                    { "lf_gain", 3.0f }, { "mid_gain", -4.0f }, { "hf_gain", 2.5f } };
    for (const int quality : { 0, 1 })
    {
        SCOPED_TRACE (quality);
        // The same seven settings and the quality go to both the render and the in-process
        // reference below.
        juce::StringArray args { "impulse.wav", "out.wav", "--format", "wav32f", "--block", juce::String (block), "--set",
                                 "quality=" + juce::String (quality) };
        for (const auto& [id, value] : chain)
            args.addArray ({ "--set", juce::String (id) + "=" + juce::String (value) });
        const auto result = render (args, f.dir.getFile());
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto out = readAudio (f.file ("out.wav"));
        ASSERT_EQ (out.getNumSamples(), length);

        Brv720Processor processor;
        for (const auto& [id, value] : chain)
            state::setValue (processor, id, value);
        state::setValue (processor, "quality", static_cast<float> (quality));
        processor.prepareToPlay (48000.0, block);
        // Two seconds of silence first, a whole number of blocks: the fade-in and the glides end.
        const int preroll = 375 * block, latency = processor.getLatencySamples();
        juce::AudioBuffer<float> reference (2, preroll + length + latency);
        reference.clear();
        reference.setSample (0, preroll, 0.5f);
        reference.setSample (1, preroll, -0.25f);
        juce::MidiBuffer midi;
        for (int start = 0; start < reference.getNumSamples(); start += block)
        {
            // The part buffer refers to reference's own channel data from start onward, so
            // processBlock writes into the reference in place. The last part is shorter when fewer
            // than 256 samples remain.
            juce::AudioBuffer<float> part (reference.getArrayOfWritePointers(), 2, start, std::min (block, reference.getNumSamples() - start));
            processor.processBlock (part, midi);
        }
        double worst = 0.0, peak = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                // Output sample i lines up with reference sample preroll + latency + i: the
                // impulse sits at preroll, and the render removes the latency.
                worst = std::max (worst, (double) std::abs (out.getSample (c, i) - reference.getSample (c, preroll + latency + i)));
                peak = std::max (peak, (double) std::abs (out.getSample (c, i)));
            }
        EXPECT_LT (worst, 1e-6);
        // Guards against a silent render that would pass the closeness check trivially.
        EXPECT_GT (peak, 0.1) << "the response is there from the first sample";
    }
}

// A batch in two jobs: each output is the very file a render of its input alone writes; an input
// that cannot be read is named and the others render; nothing is overwritten unasked, and an
// input never becomes its own output.
TEST (RenderTool, BatchesRenderEveryFileAsAloneAndReportTheOnesThatFail)
{
    Folder f;
    // The inputs differ in channels, rates, lengths and frequencies. bad.wav cannot be read, and
    // notes.txt must be skipped because of its name.
    writeWav (f.file ("a.wav"), sine (2, 24000, 48000.0, 0.4, 220.0), 48000.0);
    f.file ("more").createDirectory();
    writeWav (f.file ("more/c.wav"), sine (1, 30000, 44100.0, 0.7, 3000.0), 44100.0);
    writeWav (f.file ("more/d.wav"), sine (2, 20000, 96000.0, 0.2, 50.0), 96000.0);
    f.file ("more/notes.txt").replaceWithText ("not audio, and not named like audio");
    f.file ("bad.wav").replaceWithText ("not audio");

    // Exit code 1 because one input failed; the others still render with two jobs.
    const auto batch = render ({ "a.wav", "bad.wav", "more", "--out-dir", "rendered", "--jobs", "2", "--set", "drive=6" }, f.dir.getFile());
    EXPECT_EQ (batch.exitCode, 1) << batch.output;
    EXPECT_TRUE (batch.output.contains ("brv720-render: cannot read " + f.file ("bad.wav").getFullPathName())) << batch.output;
    // Progress uses carriage returns only on a terminal; output read through a pipe must have
    // none.
    EXPECT_FALSE (batch.output.containsChar ('\r')) << "no progress line off a terminal";
    EXPECT_FALSE (f.file ("rendered/bad.wav").exists());
    EXPECT_FALSE (f.file ("rendered/notes.wav").exists());
    for (const char* name : { "a", "c", "d" })
    {
        SCOPED_TRACE (name);
        // a.wav sits at the top of the folder; c and d come from the "more" folder given on the
        // command line.
        const auto in = juce::String (name) == "a" ? juce::String ("a.wav") : "more/" + juce::String (name) + ".wav";
        ASSERT_EQ (render ({ in, juce::String ("alone-") + name + ".wav", "--set", "drive=6" }, f.dir.getFile()).exitCode, 0);
        // Each batch output must be byte-for-byte what a render of that file alone writes.
        EXPECT_EQ (bytesOf (f.file ("rendered").getChildFile (juce::String (name) + ".wav")), bytesOf (f.file (("alone-" + juce::String (name) + ".wav").toRawUTF8())));
        EXPECT_TRUE (batch.output.contains ("\n" + juce::String (name) + ".wav ")) << "a row of levels: " << batch.output;
    }

    const auto before = bytesOf (f.file ("rendered/a.wav"));
    // Without --overwrite the existing output is kept and the run fails with exit code 1. The
    // drive=0 run with --overwrite must then change it.
    const auto again = render ({ "a.wav", "--out-dir", "rendered", "--set", "drive=0" }, f.dir.getFile());
    EXPECT_EQ (again.exitCode, 1);
    EXPECT_TRUE (again.output.contains ("a.wav exists (--overwrite replaces it)")) << again.output;
    EXPECT_EQ (bytesOf (f.file ("rendered/a.wav")), before);
    EXPECT_EQ (render ({ "a.wav", "--out-dir", "rendered", "--set", "drive=0", "--overwrite" }, f.dir.getFile()).exitCode, 0);
    EXPECT_NE (bytesOf (f.file ("rendered/a.wav")), before);

    const auto input = bytesOf (f.file ("a.wav"));
    // With --out-dir "." the output path is a.wav itself; this is refused even with --overwrite,
    // and the input's bytes must stay the same.
    const auto itself = render ({ "a.wav", "--out-dir", ".", "--overwrite" }, f.dir.getFile());
    EXPECT_EQ (itself.exitCode, 1);
    EXPECT_TRUE (itself.output.contains ("the output would overwrite the input")) << itself.output;
    EXPECT_EQ (bytesOf (f.file ("a.wav")), input);
}

// The EBU's own reference: a 1 kHz sine at -23 dBFS in both channels reads -23.0 LUFS; the
// report carries the figures of the table.
TEST (RenderTool, LevelsFollowTheEbuReference)
{
    Folder f;
    // 20 seconds of a 1 kHz sine at amplitude 10^(-23/20), written as float so the level is exact.
    writeWav (f.file ("ref.wav"), sine (2, 20 * 48000, 48000.0, std::pow (10.0, -23.0 / 20.0), 1000.0), 48000.0, 32);
    const auto result = render ({ "ref.wav", "out.wav", "--report", "levels.json" }, f.dir.getFile());
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto report = readReport (f.file ("levels.json"));
    // The report holds one entry per file under "files", with "in" and "out" level objects and an
    // "error" that is absent on success.
    const auto& file = report["files"][0];
    EXPECT_NEAR ((double) file["in"]["loudnessLufs"], -23.0, 0.1) << result.output;
    // At 48 samples per cycle, channel 0's sample 12 falls on the crest, so the sample peak
    // reaches the sine's amplitude.
    EXPECT_NEAR ((double) file["in"]["samplePeakDbfs"], -23.0, 0.05);
    EXPECT_NEAR ((double) file["in"]["truePeakDbtp"], -23.0, 0.2);
    EXPECT_TRUE (file["error"].isVoid());
    EXPECT_NEAR ((double) file["out"]["loudnessLufs"], -23.0, 1.0) << "the defaults barely touch the level";
    EXPECT_TRUE (result.output.contains ("-23.0 LUFS")) << result.output;
}

// At 16 bits the output is the float render plus TPDF dither: off by less than one and a half
// steps (the triangle's one step and half a step of rounding), half a step on average, and
// unrelated to the signal; without dither it is the float render rounded. 32-bit float keeps
// values above full scale.
TEST (RenderTool, DitherAtSixteenBitsIsUnrelatedToTheSignal)
{
    Folder f;
    // One 16-bit step, 1/32768. The input is a 441 Hz sine only three steps high, so quantisation
    // matters.
    constexpr double step = 1.0 / 32768.0;
    writeWav (f.file ("quiet.wav"), sine (2, 96000, 48000.0, 3.0 * step, 441.0), 48000.0, 32);
    ASSERT_EQ (render ({ "quiet.wav", "float.wav", "--bits", "32f" }, f.dir.getFile()).exitCode, 0);
    ASSERT_EQ (render ({ "quiet.wav", "tpdf.wav", "--bits", "16" }, f.dir.getFile()).exitCode, 0);
    ASSERT_EQ (render ({ "quiet.wav", "again.wav", "--bits", "16" }, f.dir.getFile()).exitCode, 0);
    ASSERT_EQ (render ({ "quiet.wav", "plain.wav", "--bits", "16", "--dither", "none" }, f.dir.getFile()).exitCode, 0);
    // Two dithered renders must be identical, so the dither noise cannot come from a
    // time-dependent source.
    EXPECT_EQ (bytesOf (f.file ("tpdf.wav")), bytesOf (f.file ("again.wav"))) << "the noise comes from a fixed seed";
    const auto exact = readAudio (f.file ("float.wav"));
    const auto dithered = readAudio (f.file ("tpdf.wav"));
    const auto rounded = readAudio (f.file ("plain.wav"));
    double worst = 0.0, worstRounded = 0.0, sumE = 0.0, sumE2 = 0.0, sumX = 0.0, sumX2 = 0.0, sumXE = 0.0;
    double n = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < exact.getNumSamples(); ++i)
        {
            // x is the float render and e is the dithered output's error, both in 16-bit steps.
            const double x = exact.getSample (c, i) / step, e = dithered.getSample (c, i) / step - x;
            worst = std::max (worst, std::abs (e));
            worstRounded = std::max (worstRounded, std::abs (rounded.getSample (c, i) / step - x));
            sumE += e, sumE2 += e * e, sumX += x, sumX2 += x * x, sumXE += x * e, n += 1.0;
        }
    // Pearson correlation between signal and error, from the running sums.
    const double correlation = (sumXE / n - sumX / n * sumE / n)
                               / std::sqrt ((sumX2 / n - sumX / n * sumX / n) * (sumE2 / n - sumE / n * sumE / n));
    EXPECT_LT (worst, 1.5);
    // TPDF spanning one step each way has variance 1/6, and rounding adds 1/12, for 1/4 in all: an
    // RMS of 0.5 steps.
    EXPECT_NEAR (std::sqrt (sumE2 / n), 0.5, 0.05);
    EXPECT_LT (std::abs (correlation), 0.02);
    // Plain rounding can be off by at most half a step; 1e-6 allows for float error.
    EXPECT_LE (worstRounded, 0.5 + 1e-6);

    writeWav (f.file ("hot.wav"), sine (1, 4800, 48000.0, 1.5), 48000.0, 32);
    // An amplitude of 1.5 with both sections out must come through as 32-bit float without being
    // clipped to full scale.
    ASSERT_EQ (render ({ "hot.wav", "hot-out.wav", "--bits", "32f", "--set", "pre_in=0", "--set", "eq_in=0" }, f.dir.getFile()).exitCode, 0);
    const auto hot = readAudio (f.file ("hot-out.wav"));
    // At 48 samples per cycle a sample lands on the 1.5 crest; 1.4 still sits well above full
    // scale.
    EXPECT_GT (hot.getMagnitude (0, hot.getNumSamples()), 1.4f);
}

// A batch as command lines for GNU parallel: run by it, they write what the batch writes.
TEST (RenderTool, PrintedJobsRunUnderParallelAsTheBatchDoes)
{
    Folder f;
    writeWav (f.file ("a.wav"), sine (2, 24000, 48000.0, 0.4, 220.0), 48000.0);
    f.file ("more").createDirectory();
    writeWav (f.file ("more/c.wav"), sine (1, 30000, 44100.0, 0.7, 3000.0), 44100.0);
    // The same inputs and settings are rendered once as a batch, as the reference for the printed
    // jobs.
    ASSERT_EQ (render ({ "a.wav", "more", "--out-dir", "batch", "--set", "drive=6", "--bits", "16" }, f.dir.getFile()).exitCode, 0);
    const auto jobs = render ({ "a.wav", "more", "--out-dir", "parallel", "--print-jobs", "--set", "drive=6", "--bits", "16" }, f.dir.getFile());
    ASSERT_EQ (jobs.exitCode, 0) << jobs.output;
    const auto lines = juce::StringArray::fromLines (jobs.output.trim());
    // One command line per input: a.wav and more/c.wav.
    ASSERT_EQ (lines.size(), 2) << jobs.output;
    // Each line starts with the program's path in single quotes, so a shell can run it even if the
    // path contains spaces.
    EXPECT_TRUE (lines[0].startsWith (juce::String ("'") + BRV720_RENDER_PATH + "' ")) << lines[0];
    // Written without a byte-order mark and with "\n" line ends, so parallel reads one clean
    // command per line.
    f.file ("jobs.txt").replaceWithText (jobs.output, false, false, "\n");

    juce::ChildProcess parallel;
    // bash runs parallel with two jobs, reading the command lines from jobs.txt on its standard
    // input; the file's path is single-quoted for the shell.
    ASSERT_TRUE (parallel.start (juce::StringArray { "bash", "-c", "parallel --will-cite -j2 < " + f.file ("jobs.txt").getFullPathName().quoted ('\'') }));
    const auto output = parallel.readAllProcessOutput();
    parallel.waitForProcessToFinish (60000);
    // getExitCode returns an unsigned value, hence 0u.
    ASSERT_EQ (parallel.getExitCode(), 0u) << output;
    for (const char* name : { "a.wav", "c.wav" })
        EXPECT_EQ (bytesOf (f.file ("parallel").getChildFile (name)), bytesOf (f.file ("batch").getChildFile (name))) << name;
}
