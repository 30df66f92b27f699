#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace kav::engine
{
// Where the panel's spectrum takes its samples from. While the panel asks for a source, the
// audio thread copies that signal, the channels averaged, into a lock-free buffer that the panel
// drains; with none asked for, it copies nothing. Samples that find the buffer full are dropped:
// the panel reads often enough that only a stalled panel loses any.
class SampleTap
{
public:
    enum class Source
    {
        off,
        input,
        output
    };

    // Message thread. What a source reads starts from its own samples: whatever an earlier one
    // left is drained first, while nothing writes.
    void setSource (Source next) noexcept
    {
        if (source.load() == Source::off && next != Source::off)
        {
            std::array<float, 1024> discard;
            while (pull (discard.data(), static_cast<int> (discard.size())) > 0) {}
        }
        source.store (next);
    }
    Source wanted() const noexcept { return source.load (std::memory_order_relaxed); }

    // Audio thread: right null for mono.
    void push (const float* left, const float* right, int frames) noexcept
    {
        const auto scope = fifo.write (frames);
        const auto copy = [&] (int start, int count, int from) {
            for (int i = 0; i < count; ++i)
                samples[static_cast<size_t> (start + i)] = right != nullptr ? 0.5f * (left[from + i] + right[from + i]) : left[from + i];
        };
        copy (scope.startIndex1, scope.blockSize1, 0);
        copy (scope.startIndex2, scope.blockSize2, scope.blockSize1);
    }

    // Message thread: moves up to `capacity` of the waiting samples into destination, oldest
    // first, and says how many.
    int pull (float* destination, int capacity) noexcept
    {
        const auto scope = fifo.read (std::min (capacity, fifo.getNumReady()));
        std::copy_n (samples.data() + scope.startIndex1, scope.blockSize1, destination);
        std::copy_n (samples.data() + scope.startIndex2, scope.blockSize2, destination + scope.blockSize1);
        return scope.blockSize1 + scope.blockSize2;
    }

    static constexpr int size = 16384; // a third of a second at 48 kHz, ten panel ticks

private:
    std::atomic<Source> source { Source::off };
    juce::AbstractFifo fifo { size };
    std::array<float, size> samples {};
};
} // namespace kav::engine
