#pragma once

#include "plugin/Brv720Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

// One file through the effect, as the offline renderer runs it: read, processed from its first
// sample by a settled processor, measured going in and coming out, and written.
namespace kav::render
{
// The container and sample format an output is written in.
struct OutputFormat
{
    enum class Container
    {
        wav,
        flac,
        aiff
    };
    Container container = Container::wav;
    int bits = 24;      // 16, 24, or 32 for 32-bit float
    bool dither = true; // TPDF dither at 16 and 24 bits; without it, samples round to the nearest step

    // The file name endings the container goes by, the first one the one it is given.
    juce::StringArray extensions() const;
    std::unique_ptr<juce::AudioFormat> audioFormat() const;
};

// Sample peak (dBFS), true peak (dBTP) and integrated loudness (LUFS, EBU R128); minus infinity
// for silence.
struct Levels
{
    double samplePeak = 0.0, truePeak = 0.0, loudness = 0.0;
};

struct FileResult
{
    juce::String error; // empty when the file was rendered
    Levels input, output;
};

// Renders in into out (written beside it and moved over it at the end) through the processor,
// whose parameters are set and which has not been prepared. framesDone counts the input's
// frames as they are processed.
FileResult renderFile (Brv720Processor& processor, const juce::File& in, const juce::File& out, const OutputFormat& format,
                       int blockSize, std::atomic<juce::int64>& framesDone);
} // namespace kav::render
