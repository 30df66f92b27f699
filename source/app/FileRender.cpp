/*
 * Renders one audio file through the processor. It reads the input in blocks, pads it at the end
 * with as much silence as the processor's latency, and drops that many samples from the start of
 * the output. It measures each block before and after processing, quantises it for integer formats
 * and writes it to a temporary file beside the target. At the end it moves that file over the
 * target. LevelMeter feeds libebur128 interleaved frames and reports the peaks and integrated
 * loudness, and Quantiser rounds to the output's integer grid, with or without TPDF dither.
 */
#include "app/FileRender.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace kav::render
{
juce::StringArray OutputFormat::extensions() const
{
    // WAV is handled after the switch, so a container that is neither FLAC nor AIFF gets the WAV
    // endings.
    switch (container)
    {
        case Container::flac: return { ".flac" };
        case Container::aiff: return { ".aiff", ".aif" };
        case Container::wav: break;
    }
    return { ".wav", ".wave" };
}

std::unique_ptr<juce::AudioFormat> OutputFormat::audioFormat() const
{
    switch (container)
    {
        case Container::flac: return std::make_unique<juce::FlacAudioFormat>();
        case Container::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case Container::wav: break;
    }
    return std::make_unique<juce::WavAudioFormat>();
}

namespace
{
// The levels of a signal as it goes by, measured by libebur128.
class LevelMeter
{
public:
    // ebur128_init can fail and give a null state, which valid() reports. The sample rate is
    // passed to the library truncated to a whole number.
    LevelMeter (int channels, double sampleRate)
        : state (ebur128_init (static_cast<unsigned> (channels), static_cast<unsigned long> (sampleRate),
                               EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK)),
          interleaved (static_cast<size_t> (channels))
    {
    }
    ~LevelMeter() { ebur128_destroy (&state); }
    LevelMeter (const LevelMeter&) = delete;
    LevelMeter& operator= (const LevelMeter&) = delete;

    bool valid() const noexcept { return state != nullptr; }

    // libebur128 takes interleaved frames, so the block's channels are woven together. With 2
    // channels, frame i goes to interleaved[2i] and interleaved[2i+1]. The buffer's channel count
    // has to match the meter's.
    void add (const juce::AudioBuffer<float>& audio, int start, int frames)
    {
        const auto channels = static_cast<size_t> (audio.getNumChannels());
        interleaved.resize (channels * static_cast<size_t> (frames));
        for (size_t c = 0; c < channels; ++c)
        {
            const float* source = audio.getReadPointer (static_cast<int> (c), start);
            for (size_t i = 0; i < static_cast<size_t> (frames); ++i)
                interleaved[i * channels + c] = source[i];
        }
        ebur128_add_frames_float (state, interleaved.data(), static_cast<size_t> (frames));
    }

    Levels levels() const
    {
        // Turns linear values into dB; a peak of 0, as in silence, gives minus infinity.
        const auto decibels = [] (double linear) { return linear > 0.0 ? 20.0 * std::log10 (linear) : -std::numeric_limits<double>::infinity(); };
        double sample = 0.0, truePeak = 0.0;
        // Each peak is the largest over all channels, taken in linear terms before it is turned
        // into dB. A channel whose query fails adds nothing.
        for (unsigned c = 0; c < state->channels; ++c)
        {
            double peak = 0.0;
            if (ebur128_sample_peak (state, c, &peak) == EBUR128_SUCCESS)
                sample = std::max (sample, peak);
            if (ebur128_true_peak (state, c, &peak) == EBUR128_SUCCESS)
                truePeak = std::max (truePeak, peak);
        }
        // Minus infinity is the value left when the library does not write one.
        double loudness = -std::numeric_limits<double>::infinity();
        ebur128_loudness_global (state, &loudness);
        return { decibels (sample), decibels (truePeak), loudness };
    }

private:
    ebur128_state* state;
    std::vector<float> interleaved;
};

// Brings float samples onto the grid of an integer format: with TPDF dither (the difference of
// two uniform numbers, a triangle one step either side) before rounding, or rounded alone. The
// noise comes from a fixed seed, so that the same render gives the same file.
class Quantiser
{
public:
    // The scale is 2^(bits-1): 32768 at 16 bits and 8388608 at 24, so full scale lands on the last
    // step.
    Quantiser (int bits, bool dither) : scale (std::ldexp (1.0, bits - 1)), dithered (dither) {}

    void apply (juce::AudioBuffer<float>& audio, int start, int frames)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            float* samples = audio.getWritePointer (c, start);
            for (int i = 0; i < frames; ++i)
            {
                double v = static_cast<double> (samples[i]) * scale;
                if (dithered)
                    v += unit (noise) - unit (noise);
                // Clamped to the integer format's own range. At 16 bits an input of 1.0 becomes
                // 32768, is limited to 32767, and comes back as about 0.99997.
                v = std::clamp (std::nearbyint (v), -scale, scale - 1.0);
                samples[i] = static_cast<float> (v / scale);
            }
        }
    }

private:
    double scale;
    bool dithered;
    // Each Quantiser starts the same sequence again, and renderFile makes one per file, so every
    // file gets the same noise.
    std::mt19937 noise { 720 };
    std::uniform_real_distribution<double> unit { 0.0, 1.0 };
};
} // namespace

// The reader, the writer and both meters are set up before the processor is touched. Any failure
// returns a result whose levels are left at their defaults.
FileResult renderFile (Brv720Processor& processor, const juce::File& in, const juce::File& out, const OutputFormat& format,
                       int blockSize, std::atomic<juce::int64>& framesDone)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (in));
    if (reader == nullptr)
        return { "cannot read " + in.getFullPathName() + " as WAV, AIFF or FLAC", {}, {} };

    const int channels = static_cast<int> (reader->numChannels);
    const double sampleRate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;

    // Written beside the target and moved over it at the end, so that no half-written file is
    // ever left under the output's name.
    const juce::TemporaryFile temporary (out);
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    auto options = juce::AudioFormatWriterOptions {}.withSampleRate (sampleRate).withNumChannels (channels).withBitsPerSample (format.bits);
    // A bit depth of 32 means 32-bit float. At 16 and 24 bits the writer stores integers.
    if (format.bits == 32)
        options = options.withSampleFormat (juce::AudioFormatWriterOptions::SampleFormat::floatingPoint);
    auto writer = format.audioFormat()->createWriterFor (stream, options);
    // Each early return leaves the target untouched, and the TemporaryFile deletes its file when
    // it goes out of scope.
    if (writer == nullptr)
        return { "cannot write " + out.getFullPathName() + " (" + juce::String (channels) + " channels at " + juce::String (sampleRate)
                     + " Hz, " + juce::String (format.bits) + " bits)",
                 {}, {} };

    LevelMeter inputLevels (channels, sampleRate), outputLevels (channels, sampleRate);
    if (! inputLevels.valid() || ! outputLevels.valid())
        return { "cannot measure the levels of " + in.getFullPathName(), {}, {} };
    std::optional<Quantiser> quantiser;
    // At 32-bit float the samples go out as they are, so there is no quantiser.
    if (format.bits < 32)
        quantiser.emplace (format.bits, format.dither);

    processor.prepareToPlay (sampleRate, blockSize);
    processor.startSettled();
    // The output lines up with the input, as in a host that compensates for the latency: the
    // first `latency` samples out are dropped, and as many of silence after the input's end
    // bring out its last samples.
    const juce::int64 latency = processor.getLatencySamples();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    // Runs over length plus latency samples. For a length of 1000, a latency of 64 and blocks of
    // 512, positions are 0, 512 and 1024, and n is 512, 512 and then 40.
    for (juce::int64 position = 0; position < length + latency; position += blockSize)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (blockSize, length + latency - position));
        // The last block may be shorter. The buffer is resized to n frames without reallocating.
        buffer.setSize (channels, n, false, false, true);
        // Past its end, the reader gives silence.
        if (! reader->read (&buffer, 0, n, position, true, true))
            return { "reading " + in.getFullPathName() + " failed", {}, {} };
        // Only the frames that come from the input are measured. In the example, the block at 512
        // holds 488 input frames, and the block at 1024 holds none, so it is skipped.
        if (const auto inside = static_cast<int> (std::clamp<juce::int64> (length - position, 0, n)); inside > 0)
            inputLevels.add (buffer, 0, inside);
        processor.processBlock (buffer, midi);
        // Output frames that still belong to the latency are dropped. In the example, 64 are
        // dropped from the first block and none after, so 1064 - 64 = 1000 frames are written,
        // which is the input's length.
        const auto skip = static_cast<int> (std::clamp<juce::int64> (latency - position, 0, n));
        if (quantiser)
            quantiser->apply (buffer, skip, n - skip);
        outputLevels.add (buffer, skip, n - skip);
        if (! writer->writeFromAudioSampleBuffer (buffer, skip, n - skip))
            return { "writing " + out.getFullPathName() + " failed", {}, {} };
        // Counts input frames only, never the padding: 512, then 488, then 0, for 1000 in all.
        framesDone += std::min<juce::int64> (n, std::max<juce::int64> (length - position, 0));
    }
    processor.releaseResources();
    // The writer is destroyed before the move, so that it finishes writing the file before the
    // file is moved into place.
    writer.reset();
    if (! temporary.overwriteTargetFileWithTemporary())
        return { "cannot move the result to " + out.getFullPathName(), {}, {} };
    return { {}, inputLevels.levels(), outputLevels.levels() };
}
} // namespace kav::render
