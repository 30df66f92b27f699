/*
 * Reassembles base64 parts, arriving strictly in index order, into one block. It keeps the bytes
 * so far and the next expected index between calls. Any fault drops everything and expects part 0
 * again, and handing out a finished file leaves the receiver empty.
 */
#include "ui/PartsReceiver.h"

#include <utility>

namespace kav::ui
{
std::optional<juce::MemoryBlock> PartsReceiver::take (const juce::var& payload)
{
    // A missing index (-1), count (0) or part (void) fails the checks below.
    const auto index = payload.getProperty ("index", -1);
    const auto count = payload.getProperty ("count", 0);
    const auto part = payload.getProperty ("part", {});
    // Example: with a count of 3, parts must come as 0, 1, 2, and the count must exceed the
    // expected index.
    const bool inOrder = index.isInt() && count.isInt() && part.isString() && static_cast<int> (index) == next
                      && static_cast<int> (count) > next;
    juce::MemoryOutputStream bytes;
    if (! inOrder || ! juce::Base64::convertFromBase64 (bytes, part.toString())
        || taken.getSize() + bytes.getDataSize() > largest)
    {
        taken.reset();
        next = 0;
        return std::nullopt;
    }
    taken.append (bytes.getData(), bytes.getDataSize());
    if (++next < static_cast<int> (count))
        return std::nullopt;
    next = 0;
    // Returns the whole file and leaves an empty block for the next one.
    return std::exchange (taken, {});
}
} // namespace kav::ui
