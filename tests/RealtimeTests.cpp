/*
 * Replaces the global allocation and deallocation operators with versions that count allocations,
 * but only on the thread that set its counting flag and only while the flag is on. The main test
 * builds a processor for each row of channel count, block size, quality mode and spectrum tap, and
 * feeds it MIDI that drives controller learning. It then counts allocations across 200 calls to
 * processBlock. The second test makes a known pair of allocations, proving the count is not stuck
 * at zero.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every heap allocation of this binary goes through here, so a test can count the ones made
// on its own thread while it runs audio.
namespace
{
// Both are per thread, so allocations made on any other thread while audio runs are never counted;
// only the test's own thread turns counting on.
thread_local bool counting = false;
thread_local long allocations = 0;

// A zero-byte request becomes one byte: operator new must return a distinct non-null pointer for
// zero bytes, while malloc may return null then. Failure throws bad_alloc, as a replaced operator
// new must.
void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// std::aligned_alloc wants a size that is a whole multiple of the alignment, so the size is
// rounded up first: 100 bytes at alignment 64 gives (100 + 63) / 64 * 64 = 128.
void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    const auto align = static_cast<std::size_t> (alignment);
    if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Plain and array forms share one path, so either kind of new is counted the same way.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Every form frees with std::free, which releases memory from both malloc and aligned_alloc. The
// size and alignment that sized and aligned deletes receive are not needed.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

TEST (AudioThread, ProcessBlockAllocatesNothingAfterPrepare)
{
    // Standard, HQ, and the quality switched back and forth, with the paths' crossfades.
    enum class Quality
    {
        standard,
        hq,
        switching
    };
    // The panel's spectrum taps the input or the output, or nothing.
    using Tap = kav::engine::SampleTap::Source;
    struct Row
    {
        int channels, blockSize;
        Quality quality;
        Tap tap;
    };
    // Block size 0 covers an empty block, 1 covers a single frame, and 700 is not a power of two.
    // Four channels go beyond stereo.
    const Row rows[] = { { 2, 256, Quality::standard, Tap::off },  { 1, 32, Quality::standard, Tap::output },
                         { 4, 1024, Quality::standard, Tap::input }, { 2, 0, Quality::standard, Tap::output },
                         { 2, 256, Quality::hq, Tap::output },      { 1, 1, Quality::hq, Tap::input },
                         { 2, 700, Quality::switching, Tap::off },  { 1, 64, Quality::switching, Tap::output } };

    for (const auto& row : rows)
    {
        ProcessorFixture f (48000.0, row.channels);
        f.set ("quality", row.quality == Quality::hq ? 1.0f : 0.0f);
        f.set ("drive", 6.0f);
        f.set ("sat", 6.0f);
        f.set ("hpf", 80.0f);
        // Controller 20 is assigned to "mix" and "drive" is armed, so the learn handling has work
        // to do inside processBlock.
        auto& learn = f.processor.midiLearnMap();
        learn.assign (20, "mix");
        learn.arm ("drive");
        f.processor.sampleTap().setSource (row.tap);

        juce::AudioBuffer<float> buffer (row.channels, row.blockSize);
        juce::MidiBuffer midi;
        // Room is reserved and the events are added once, before any counting. The same buffer
        // goes to every block.
        midi.ensureSize (1024);
        midi.addEvent (juce::MidiMessage::controllerEvent (3, 20, 64), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        // Sits on the block's last sample; for the zero-length row it falls back to sample 0.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 5), row.blockSize > 0 ? row.blockSize - 1 : 0);
        juce::Random random (1);

        long counted = 0;
        for (int block = 0; block < 200; ++block)
        {
            // The quality flips every 20 blocks: HQ at multiples of 40 (block 0 included),
            // Standard at 20, 60 and so on. The set comes before counting starts, so only
            // processBlock is charged.
            if (row.quality == Quality::switching && block % 20 == 0)
                f.set ("quality", block % 40 == 0 ? 1.0f : 0.0f);
            for (int c = 0; c < row.channels; ++c)
                for (int i = 0; i < row.blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);

            // Counting is on only around processBlock, so filling the buffer with noise is never
            // charged to it.
            allocations = 0;
            counting = true;
            f.processor.processBlock (buffer, midi);
            counting = false;
            counted += allocations;
        }
        EXPECT_EQ (counted, 0) << row.channels << " channels, blocks of " << row.blockSize << ", quality " << static_cast<int> (row.quality)
                               << ", tap " << static_cast<int> (row.tap);
    }
}

TEST (AudioThread, CounterSeesAllocations)
{
    // Proves the counter is live, so the test above cannot pass by counting nothing.
    allocations = 0;
    counting = true;
    // Expects exactly two allocations: the vector object and its storage for 100 ints. The delete
    // comes after counting stops.
    auto* p = new std::vector<int> (100);
    counting = false;
    delete p;
    EXPECT_EQ (allocations, 2);
}
